// The SQL script runner (isql-style scripts: SET TERM, comments, COMMIT).
#include "db/fbx.h"
#include "db/fbx_internal.h"
#include "db/script.h"

#include <fstream>
#include <sstream>

namespace fbx {
namespace {

using detail::equalsNoCase;
using detail::quotedOrCommentLength;
using detail::upperAscii;

// Cuts an SQL script into statements and runs them over an attachment. A Splitter walks the text
// once, tracking the line number and the current terminator, and returns statement texts with the
// lines they start on. Two runners take that list: runScript stops at the first error and rethrows
// it with the line, while runScriptCollectingFailures records the failure and goes on. Both skip
// what ignored() recognises and handle COMMIT and ROLLBACK themselves instead of preparing them as
// SQL.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Upper-case words of a statement's start ("SET", "TERM", ...).
std::vector<std::string> words(std::string_view s, size_t count)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (out.size() < count) {
        while (i < s.size() && isSpace(s[i]))
            ++i;
        if (i >= s.size())
            break;
        size_t j = i;
        while (j < s.size() && !isSpace(s[j]) && s[j] != ';')
            ++j;
        // Reached when the text stands at a ';', as after the word of "COMMIT;" under another
        // terminator. Without this break i would not move and the loop would not end.
        if (j == i)
            break;
        out.push_back(upperAscii(s.substr(i, j - i)));
        i = j;
    }
    return out;
}

// Returns what follows the first count blank-separated words, in its original case and with the
// blank before it: "SET TERM ^" with count 2 gives " ^".
std::string_view afterWords(std::string_view s, int count)
{
    size_t i = 0;
    for (int k = 0; k < count; ++k) {
        while (i < s.size() && isSpace(s[i]))
            ++i;
        while (i < s.size() && !isSpace(s[i]))
            ++i;
    }
    return s.substr(i);
}

// Good for one run(), which moves the result out. It holds a view of the script, so that text must
// outlive it; the statements it returns own their text.
class Splitter {
public:
    explicit Splitter(std::string_view script) : s_(script) {}

    std::vector<ScriptStatement> run()
    {
        while (skipBlankAndComments())
            readStatement();
        return std::move(out_);
    }

private:
    // Skips spaces and comments between statements; false at the end.
    bool skipBlankAndComments()
    {
        while (i_ < s_.size()) {
            if (isSpace(s_[i_])) {
                advance(1);
            } else if (s_.compare(i_, 2, "--") == 0 || s_.compare(i_, 2, "/*") == 0) {
                // Going through advance() keeps line_ right when a comment spans several lines.
                advance(quotedOrCommentLength(s_, i_));
            } else {
                return true;
            }
        }
        return false;
    }

    // Stops at the end of the text, so callers may pass a length that reaches past it. Moving i_
    // in another way would lose the newlines that line_ counts.
    void advance(size_t n)
    {
        for (size_t k = 0; k < n && i_ < s_.size(); ++k, ++i_)
            if (s_[i_] == '\n')
                ++line_;
    }

    void readStatement()
    {
        const size_t start = i_;
        const int line = line_;
        // The terminator is looked for outside quotes and comments, since those are stepped over
        // whole: in "select ';' from t;" the second ';' ends the statement. A last statement
        // without a terminator runs to the end of the text.
        while (i_ < s_.size() && s_.compare(i_, term_.size(), term_) != 0) {
            const size_t k = quotedOrCommentLength(s_, i_);
            advance(k > 0 ? k : 1);
        }
        const std::string_view text = trim(s_.substr(start, i_ - start));
        advance(term_.size());
        if (text.empty())
            return;
        const auto w = words(text, 2);
        // SET TERM changes the splitter and is not handed on. "SET TERM ^ ;" is cut at the old
        // ';', which leaves "^" as the new terminator; "SET TERM ; ^" later restores ';' the same
        // way.
        if (w.size() == 2 && w[0] == "SET" && w[1] == "TERM") {
            const std::string_view next = trim(afterWords(text, 2));
            if (!next.empty())
                term_ = std::string(next);
            return;
        }
        out_.push_back(ScriptStatement{std::string(text), line});
    }

    std::string_view s_;
    size_t i_ = 0;
    int line_ = 1;
    std::string term_ = ";";
    std::vector<ScriptStatement> out_;
};

bool ignored(const std::vector<std::string>& w)
{
    // Both runners read w[0] right after this check, so an empty word list must count as ignored.
    if (w.empty())
        return true;
    if (w[0] == "CONNECT")
        return true;
    if (w.size() >= 2 && w[0] == "CREATE" && (w[1] == "DATABASE" || w[1] == "SCHEMA"))
        return true;
    if (w.size() >= 2 && w[0] == "SET")
        return w[1] == "SQL" || w[1] == "NAMES" || w[1] == "AUTODDL";
    return false;
}

std::string lineTag(const ScriptStatement& st)
{
    return "script line " + std::to_string(st.line);
}

// Takes the transaction by reference because DDL ends it and puts a new one in its place. A select
// is opened and closed without reading rows.
void runOne(Transaction& tx, Attachment& att, const ScriptStatement& st)
{
    Statement stmt(tx, st.sql);
    stmt.execute(tx);
    if (stmt.isSelect())
        stmt.close();
    // Firebird makes DDL effective at commit, so later statements can use the new objects.
    // Uncommitted work done before it in the same transaction is committed along with it.
    if (stmt.type() == StatementType::Ddl) {
        tx.commit();
        tx = att.startTransaction();
    }
}

} // namespace

std::vector<ScriptStatement> splitScript(std::string_view script)
{
    return Splitter(script).run();
}

void runScript(Attachment& att, std::string_view script)
{
    Transaction tx = att.startTransaction();
    for (const ScriptStatement& st : splitScript(script)) {
        const auto w = words(st.sql, 2);
        if (ignored(w))
            continue;
        try {
            if (w[0] == "COMMIT" || w[0] == "ROLLBACK") {
                if (w[0] == "COMMIT")
                    tx.commit();
                else
                    tx.rollback();
                tx = att.startTransaction();
                continue;
            }
            runOne(tx, att, st);
        } catch (const Error& e) {
            throw Error(e.codes(), e.sqlCode(), e.lines(), lineTag(st) + ": " + e.operation());
        } catch (const UsageError& e) {
            throw UsageError(lineTag(st) + ": " + e.what());
        }
    }
    tx.commit();
}

void runScriptFile(Attachment& att, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("fbx: cannot read the script " + path);
    std::ostringstream text;
    text << in.rdbuf();
    std::string script = text.str();
    // A UTF-8 byte order mark is not blank to the splitter, so it would stick to the first word
    // and keep SET or COMMIT from being recognised.
    if (script.rfind("\xEF\xBB\xBF", 0) == 0)
        script.erase(0, 3);
    runScript(att, script);
}

namespace {

// Unlike runOne, this leaves DDL uncommitted; the caller decides when the transaction ends.
void runStatement(Transaction& tx, const ScriptStatement& st)
{
    Statement stmt(tx, st.sql);
    stmt.execute(tx);
    if (stmt.isSelect())
        stmt.close();
}

} // namespace

std::vector<ScriptFailure> runScriptCollectingFailures(Attachment& att, std::string_view script,
                                                       const ScriptRunOptions& options)
{
    std::optional<Transaction> own;
    Transaction* tx = options.transaction;
    // From here on a null tx means that statements are committed one by one.
    if (!tx && !options.autoCommit) {
        own = att.startTransaction();
        tx = &*own;
    }
    std::vector<ScriptFailure> failures;
    for (const ScriptStatement& st : splitScript(script)) {
        const auto w = words(st.sql, 2);
        if (ignored(w))
            continue;
        try {
            const bool ends = w[0] == "COMMIT" || w[0] == "ROLLBACK";
            if (ends && tx) {
                if (w[0] == "COMMIT")
                    tx->commit();
                else
                    tx->rollback();
                *tx = att.startTransaction();
            } else if (tx) {
                runStatement(*tx, st);
            } else if (!ends) {
                Transaction each = att.startTransaction();
                runStatement(each, st);
                each.commit();
            }
        } catch (const std::exception& e) { // engine errors, and texts outside cp1252
            failures.push_back({st.line, st.sql, e.what()});
        }
    }
    // An error from this last commit is thrown, not added to the list.
    if (own)
        own->commit();
    return failures;
}

} // namespace fbx

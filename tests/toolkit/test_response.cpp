// The response object: operation sequences, formatted messages and REST
// answers read from JSON bodies and from error datasets.
#include "toolkit/Response.h"
#include "support/qt_printers.h"
#include "net/Json.h"

#include <gtest/gtest.h>

#include <QObject>
#include <nlohmann/json.hpp>

#include <functional>
#include <ostream>

using namespace orvo;

namespace {

// Describes one column, by default text of size 60. The size is passed on for other types too, so
// VALOR, a Double, also gets 60.
FieldDef defResposta(const char* name, FieldType type = FieldType::String, int size = 60)
{
    FieldDef d;
    d.name = QString::fromLatin1(name);
    d.type = type;
    d.size = size;
    return d;
}

// Turns the kind into text so that a failed check prints "Error" against "Warning" and not two
// numbers. The final "?" covers a value outside the four kinds.
const char* kindName(TResponseType t)
{
    switch (t) {
    case TResponseType::Success: return "Success";
    case TResponseType::Error: return "Error";
    case TResponseType::Warning: return "Warning";
    case TResponseType::Info: return "Info";
    }
    return "?";
}

// Gives an empty string when no field has the focus, so a table row can say "no field" with "".
QString fieldFocusName(const IResponse& r)
{
    return r.GetFieldFocus() ? r.GetFieldFocus()->fieldName() : QString();
}

// Two fields, NOME and VALOR, for the operations that take a field.
struct Fields {
    // The dataset is open but has no records; the operations need only its fields. The pointers
    // from nome and valor belong to it and are good only while this struct lives.
    DataSet ds;
    Fields()
    {
        ds.createDataSet({defResposta("NOME"), defResposta("VALOR", FieldType::Double)});
    }
    const Field* nome() const { return &ds.fieldByName(QStringLiteral("NOME")); }
    const Field* valor() const { return &ds.fieldByName(QStringLiteral("VALOR")); }
};

// One table row: ops is run on a new response, and the last four members are the state expected
// afterwards. An empty component or field means that no focus of that sort was set.
struct SequenceCase {
    const char* name;
    std::function<void(IResponse&, const Fields&)> ops;
    TResponseType kind;
    QString message;
    QString component;
    QString field;
};

// GoogleTest finds this overload by argument type and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const SequenceCase& c, std::ostream* os)
{
    *os << c.name;
}

class ResponseSequence : public ::testing::TestWithParam<SequenceCase> {};

// Failed is expected for each kind but Success, so warnings and infos count as failures here too.
TEST_P(ResponseSequence, EndsWithKindMessageAndFocus)
{
    const SequenceCase& c = GetParam();
    Fields fields;
    ResponsePtr r = TResponse::New();
    c.ops(*r, fields);
    EXPECT_STREQ(kindName(r->GetTipo()), kindName(c.kind));
    EXPECT_EQ(r->Failed(), c.kind != TResponseType::Success);
    EXPECT_EQ(r->Succeeded(), c.kind == TResponseType::Success);
    EXPECT_EQ(r->GetMensagem(), c.message);
    EXPECT_EQ(r->GetComponenteFocus(), c.component);
    EXPECT_EQ(fieldFocusName(*r), c.field);
}

// The static holder is parent to each object made here and deletes it when the program ends, so
// callers get a pointer they need not free.
QObject* named(const char* name)
{
    static QObject holder;
    auto* o = new QObject(&holder);
    o->setObjectName(QString::fromLatin1(name));
    return o;
}

// The rows fix how calls add up. Messages are joined with a line break and stored untrimmed, the
// last kind wins, and the first usable focus stays: x then y keeps x, while a blank name gives way
// to edtB. A message of blanks changes only the kind and drops its component, whereas an empty
// message given with a field changes nothing at all.
const SequenceCase kSequences[] = {
    {"nova", [](IResponse&, const Fields&) {}, TResponseType::Success, "", "", ""},
    {"duas_mensagens_primeiro_componente",
     [](IResponse& r, const Fields&) { r.AddError("a", QStringLiteral("x")).AddError("b", QStringLiteral("y")); },
     TResponseType::Error, "a\r\nb", "x", ""},
    {"mensagem_de_espacos_so_muda_o_tipo",
     [](IResponse& r, const Fields&) { r.AddError("   ", QStringLiteral("x")); }, TResponseType::Error, "", "", ""},
    {"mensagem_vazia_com_campo_nao_muda_nada",
     [](IResponse& r, const Fields& f) { r.AddError(QString(), f.nome()); }, TResponseType::Success, "", "", ""},
    {"aviso_depois_de_erro_fica_com_o_primeiro_campo",
     [](IResponse& r, const Fields& f) { r.AddError("a", f.nome()).AddWarning("b", f.valor()); },
     TResponseType::Warning, "a\r\nb", "", "NOME"},
    {"nome_em_branco_cede_ao_seguinte",
     [](IResponse& r, const Fields&) { r.AddWarning("a", QStringLiteral("  ")).AddInfo("b", QStringLiteral("edtB")); },
     TResponseType::Info, "a\r\nb", "edtB", ""},
    {"componente_pelo_objectName",
     [](IResponse& r, const Fields&) { r.AddInfo("i", named("edtNome")); }, TResponseType::Info, "i", "edtNome", ""},
    {"componente_nulo_conta_como_nome_vazio",
     [](IResponse& r, const Fields&) { r.AddWarning("w", static_cast<const QObject*>(nullptr)); },
     TResponseType::Warning, "w", "", ""},
    {"mensagem_guardada_sem_aparar",
     [](IResponse& r, const Fields&) { r.AddInfo("  texto \t", QString()); }, TResponseType::Info, "  texto \t", "", ""},
    {"tipos_sem_hierarquia_o_ultimo_vence",
     [](IResponse& r, const Fields&) { r.AddError("e", QString()).AsInfo().AsWarning(); }, TResponseType::Warning,
     "e", "", ""},
    {"as_error_sem_mensagem", [](IResponse& r, const Fields&) { r.AsError(); }, TResponseType::Error, "", "", ""},
    {"error_if_empty_com_um_espaco",
     [](IResponse& r, const Fields&) { r.ErrorIfEmpty(" ", "vazio"); }, TResponseType::Error, "vazio", "", ""},
    {"error_if_empty_com_texto",
     [](IResponse& r, const Fields&) { r.ErrorIfEmpty("x", "vazio"); }, TResponseType::Success, "", "", ""},
    {"error_if_not_empty_com_texto",
     [](IResponse& r, const Fields&) { r.ErrorIfNotEmpty("x", "cheio").ErrorIfNotEmpty("\r\n", "nunca"); },
     TResponseType::Error, "cheio", "", ""},
    {"error_if_e_error_if_not",
     [](IResponse& r, const Fields&) { r.ErrorIf(false, "nao").ErrorIf(true, "sim").ErrorIfNot(false, "tambem"); },
     TResponseType::Error, "sim\r\ntambem", "", ""},
    {"error_if_assigned_e_not_assigned",
     [](IResponse& r, const Fields& f) {
         // A pointer that does hold something, so ErrorIfNotAssigned must leave out "nunca".
         auto shared = std::make_shared<int>(1);
         // Mixes a null pointer, a field, an empty shared pointer and a filled one. Only the field
         // and the empty shared pointer meet their conditions, which gives "atribuido" and "nulo".
         r.ErrorIfAssigned(nullptr, "nao")
             .ErrorIfAssigned(f.nome(), "atribuido")
             .ErrorIfNotAssigned(std::shared_ptr<int>(), "nulo")
             .ErrorIfNotAssigned(shared, "nunca");
     },
     TResponseType::Error, "atribuido\r\nnulo", "", ""},
    {"formatado_em_pt_BR",
     [](IResponse& r, const Fields& f) {
         // %.2f writes 1234,50 without grouping, while %n groups the thousands. In %5.3d the
         // precision first makes 7 into 007 and the width then adds two blanks; %-4s pads "ab" on
         // the right. %% uses up no argument, so six values serve the whole text.
         r.AddError("Valor %.2f acima de %n em %s (%d) %5.3d|%-4s|%%", {1234.5, 1000000.0, QStringLiteral("NOME"), 3, 7,
                                                                       QStringLiteral("ab")},
                    f.valor());
     },
     TResponseType::Error, "Valor 1234,50 acima de 1.000.000,00 em NOME (3)   007|ab  |%", "", "VALOR"},
    {"formatado_arredonda_como_o_Format",
     [](IResponse& r, const Fields&) {
         // Halves round away from zero: 2.5 gives 3, -0.5 gives -1 and 0.125 gives 0,13. The
         // double nearest to 1.005 lies just below it, hence 1,00. The prefix 1: picks an argument
         // by index counted from zero, so the last item prints -0.5 again.
         r.AddInfo("%.0f %.0f %.2f %.2f %1:.1f", {2.5, -0.5, 0.125, 1.005}, nullptr);
     },
     TResponseType::Info, "3 -1 0,13 1,00 -0,5", "", ""},
};

// The case names become part of the test names, so they must be unique and hold only ASCII
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Operations, ResponseSequence, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Response, NewResponseDefaultsAndFlags)
{
    TResponse r;
    EXPECT_TRUE(r.Succeeded());
    EXPECT_TRUE(r.GetShowMessageOnSucess());
    EXPECT_FALSE(r.GetIniciouTransacao());
    EXPECT_EQ(r.GetFieldFocus(), nullptr);
    // Each flag is turned away from its default, so a setter that did nothing would be caught.
    r.SetShowMessageOnSucess(false);
    r.SetIniciouTransacao(true);
    EXPECT_FALSE(r.GetShowMessageOnSucess());
    EXPECT_TRUE(r.GetIniciouTransacao());
    EXPECT_TRUE(r.Succeeded()); // neither flag changes the kind
}

// The response has to keep its own copy of the field, because the message is often shown after the
// dataset has gone.
TEST(Response, FieldFocusIsADetachedCopyThatOutlivesTheDataSet)
{
    ResponsePtr r = TResponse::New();
    {
        // The inner block destroys the dataset before the checks; a response that kept the
        // original pointer would be reading freed memory.
        Fields f;
        r->AddError("a", f.nome());
    }
    ASSERT_NE(r->GetFieldFocus(), nullptr);
    EXPECT_EQ(r->GetFieldFocus()->fieldName(), "NOME");
    EXPECT_EQ(r->GetFieldFocus()->dataSet(), nullptr);
}

// Arguments aren't converted to suit the format: %d refuses 1.5 and %s refuses the integer 3. A
// format with more items than values raises as well.
TEST(Response, FormatWithMissingOrUnsuitableArgumentRaises)
{
    EXPECT_THROW(formatText("%s e %s", {QStringLiteral("um")}), std::invalid_argument);
    EXPECT_THROW(formatText("%d", {1.5}), std::invalid_argument);
    EXPECT_THROW(formatText("%s", {3}), std::invalid_argument);
    // Hexadecimal comes out in capitals, and %e has 15 significant digits and a three-digit
    // exponent, so 1234.5 reads as 1,2345 followed by zeros and E+003.
    EXPECT_EQ(formatText("%x|%u|%e", {255, 7, 1234.5}), "FF|7|1,23450000000000E+003");
}

// ---------------------------------------------------------------- JSON bodies

RestReply reply(int status, const char* contentType, const QByteArray& body)
{
    // Only status, content type and body are filled in; the other members keep their defaults.
    RestReply r;
    r.statusCode = status;
    r.contentType = QString::fromLatin1(contentType);
    r.body = body;
    return r;
}

// The body is kept as raw bytes, since the charset in contentType decides how they are to be read.
struct JsonCase {
    const char* name;
    int status;
    const char* contentType;
    QByteArray body;
    TResponseType kind;
    QString message;
};

void PrintTo(const JsonCase& c, std::ostream* os)
{
    *os << c.name;
}

class ResponseFromJson : public ::testing::TestWithParam<JsonCase> {};

// Also checks that reading a body leaves the component focus empty.
TEST_P(ResponseFromJson, AddsTheReplyMessages)
{
    const JsonCase& c = GetParam();
    ResponsePtr r = TResponse::New();
    r->FromRESTResponse(reply(c.status, c.contentType, c.body));
    EXPECT_STREQ(kindName(r->GetTipo()), kindName(c.kind));
    EXPECT_EQ(r->GetMensagem(), c.message);
    EXPECT_EQ(r->GetComponenteFocus(), "");
}

// A 2xx status leaves the response alone even if the body has an error. Otherwise errors are added
// first, then warnings, then infos, whatever their order in the body, so the kind is that of the
// last group present. In the array the 5 is skipped and both errors precede the warning. A value
// that isn't text is added as JSON, and a null sets only the kind. In the Latin-1 case "ã" is a
// single byte, which would not be valid UTF-8, so the charset has to be honoured.
const JsonCase kJson[] = {
    {"status_204_nao_muda", 204, "application/json", R"({"error":"x"})", TResponseType::Success, ""},
    {"status_201_nao_muda", 201, "application/json", R"({"error":"x"})", TResponseType::Success, ""},
    {"erro_acentuado_utf8", 400, "application/json; charset=utf-8",
     QStringLiteral(R"({"error":"Operação não permitida: índice"})").toUtf8(), TResponseType::Error,
     QStringLiteral("Operação não permitida: índice")},
    {"erro_acentuado_latin1", 400, "Application/JSON;Charset=\"ISO-8859-1\"",
     QStringLiteral(R"({"error":"Sessão expirada"})").toLatin1(), TResponseType::Error,
     QStringLiteral("Sessão expirada")},
    {"objeto_com_os_tres_membros", 500, "application/json",
     R"({"info":"i","warning":"w","error":"e"})", TResponseType::Info, "e\r\nw\r\ni"},
    {"array_erros_depois_avisos_depois_infos", 422, "application/json",
     R"([{"error":"a"},{"warning":"w"},5,{"error":"b","info":"i"}])", TResponseType::Info, "a\r\nb\r\nw\r\ni"},
    {"valor_nao_texto_em_json", 400, "application/json", R"({"error":{"codigo":42}})", TResponseType::Error,
     R"({"codigo":42})"},
    {"erro_nulo_so_muda_o_tipo", 400, "application/json", R"({"error":null})", TResponseType::Error, ""},
    {"sem_membros_conhecidos", 400, "application/json", R"({"message":"x"})", TResponseType::Success, ""},
    {"corpo_vazio", 401, "application/json", "", TResponseType::Success, ""},
    {"conteudo_html_ignorado", 500, "text/html; charset=utf-8", R"({"error":"x"})", TResponseType::Success, ""},
    {"tipo_parecido_nao_e_json", 500, "application/jsonx", R"({"error":"x"})", TResponseType::Success, ""},
};

INSTANTIATE_TEST_SUITE_P(Replies, ResponseFromJson, ::testing::ValuesIn(kJson),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ResponseFromRest, MalformedJsonRaises)
{
    ResponsePtr r = TResponse::New();
    // The body stops after the colon, so the parser's exception must reach the caller.
    EXPECT_THROW(r->FromRESTResponse(reply(400, "application/json; charset=utf-8", R"({"error": )")),
                 net::JsonError);
    // A success answer is never parsed.
    EXPECT_NO_THROW(r->FromRESTResponse(reply(200, "application/json", "<html>")));
}

// ---------------------------------------------------------------- error dataset

// The columns a service's error list carries, plus NOME, the field that
// one record names.
class ErrorDataSet : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so records drained or closed in one are back
    // for the next.
    void SetUp() override
    {
        ds.createDataSet({defResposta("field"), defResposta("error"), defResposta("warning"), defResposta("info"), defResposta("NOME")});
    }
    // Fills the four service columns and leaves NOME null; that column is there only to be named
    // by a "field" value.
    void add(const char* field, const char* error, const char* warning, const char* info)
    {
        ds.append();
        ds.fieldByName("field").setValue(QString::fromUtf8(field));
        ds.fieldByName("error").setValue(QString::fromUtf8(error));
        ds.fieldByName("warning").setValue(QString::fromUtf8(warning));
        ds.fieldByName("info").setValue(QString::fromUtf8(info));
        ds.post();
    }
    void fillThree()
    {
        add("", "primeiro", "", "");
        add("NOME", "nome obrigatório", "", "");
        add("", "", "terceiro aviso", "");
        // Settles the three inserts, so the change count starts from zero and a later zero says
        // something about the drain itself.
        ds.mergeChangeLog();
        // The cursor is put on the first record, so reading from the last one is the work of the
        // response and not of where the cursor stood.
        ds.first();
    }
    DataSet ds;
};

TEST_F(ErrorDataSet, DrainsRecordsLastToFirst)
{
    fillThree();
    ResponsePtr r = TResponse::New();
    r->FromRESTResponse(reply(400, "application/json", R"({"error":"do corpo"})"), &ds);
    // The body is not read when a dataset is given.
    EXPECT_EQ(r->GetMensagem(), QStringLiteral("terceiro aviso\r\nnome obrigatório\r\nprimeiro"));
    // The first record has no field: its blank info still sets the kind.
    EXPECT_STREQ(kindName(r->GetTipo()), "Info");
    // Only the second record names a field, so the focus can come from nowhere else.
    EXPECT_EQ(fieldFocusName(*r), "NOME");
    EXPECT_TRUE(ds.isEmpty());
    // The drained records are gone without leaving deletions pending in the change log.
    EXPECT_EQ(ds.changeCount(), 0);
}

// With a 404 the records are removed unread and the body is ignored too, so the response stays a
// success with no message.
TEST_F(ErrorDataSet, Status404OnlyDeletes)
{
    fillThree();
    ResponsePtr r = TResponse::New();
    r->FromRESTResponse(reply(404, "application/json", R"({"error":"x"})"), &ds);
    EXPECT_TRUE(ds.isEmpty());
    EXPECT_TRUE(r->Succeeded());
    EXPECT_EQ(r->GetMensagem(), "");
}

// A 2xx status returns before the dataset is touched: all three records remain.
TEST_F(ErrorDataSet, SuccessStatusLeavesTheDataSet)
{
    fillThree();
    ResponsePtr r = TResponse::New();
    r->FromRESTResponse(reply(202, "application/json", ""), &ds);
    EXPECT_EQ(ds.recordCount(), 3);
}

TEST_F(ErrorDataSet, ClosedDataSetFallsBackToTheBody)
{
    // A closed dataset is treated as if none had been given, so the warning is taken from the
    // body.
    ds.close();
    ResponsePtr r = TResponse::New();
    r->FromRESTResponse(reply(400, "application/json", R"({"warning":"do corpo"})"), &ds);
    EXPECT_EQ(r->GetMensagem(), "do corpo");
    EXPECT_STREQ(kindName(r->GetTipo()), "Warning");
}

TEST(ResponseErrorDataSet, UndeclaredColumnsAreReported)
{
    DataSet ds;
    // Only "error" is declared. The missing warning and info columns each add a notice after the
    // record's own message, the missing "field" column adds none, and the kind stays Error.
    ds.createDataSet({defResposta("error")});
    ds.append();
    ds.fieldByName("error").setValue(QStringLiteral("falhou"));
    ds.post();
    ResponsePtr r = TResponse::New();
    // Content type and body can be empty because an open dataset is read in their place.
    r->FromRESTResponse(reply(500, "", ""), &ds);
    EXPECT_EQ(r->GetMensagem(), QStringLiteral("falhou\r\n"
                                               "An warning happened, but the warning field is not declared in the "
                                               "dataset!\r\n"
                                               "An info happened, but the info field is not declared in the dataset!"));
    EXPECT_STREQ(kindName(r->GetTipo()), "Error");
}

TEST_F(ErrorDataSet, FieldNamingAMissingColumnRaises)
{
    // CPF is not a column of this dataset, so looking up the field to focus raises instead of
    // being passed over.
    add("CPF", "inválido", "", "");
    ResponsePtr r = TResponse::New();
    EXPECT_THROW(r->FromRESTResponse(reply(400, "application/json", ""), &ds), DataSetError);
}

} // namespace

TEST(ResponseFromRest, AnswerNestedTooDeepIsRefusedNotWalked)
{
    ResponsePtr r = TResponse::New();
    // The brackets balance, so the text is well-formed JSON and only its depth of 100000 can be
    // the reason to refuse it. Code that recursed once per level could run out of stack.
    const std::string fundo = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_THROW(r->FromRESTResponse(reply(500, "application/json", QByteArray::fromStdString(fundo))),
                 net::JsonError);
    // The refusal comes before anything is added to the response.
    EXPECT_EQ(r->GetMensagem(), QString());
}

// A save whose commit lost its link, on the screens: the screen's box and
// the handler's reconnection, which finds from the transaction itself
// whether the commit happened; then the screen shows what the database
// holds, and the operator's next Confirmar (or Cancelar) stores the change
// once, or drops it, as it stands.
#include "ReconexaoTelasFixture.h"

#include "app/cadastros/PerguntasFrequentes.h"
#include "app/conselhos/ConselhoMembros.h"
#include "app/conselhos/ConselhoMunicipal.h"
#include "app/documentos/AtosPublicacoes.h"
#include "app/documentos/Contratos.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

using quorvane::test::QuedaNoCommit;

// Common ground for the suites below. A test makes its change on a screen, runs the save inside
// queda->durante(), lets the event loop carry out the reconnection, and then compares the screen
// with what linhas() reads straight from the server.
class DesfechoTelas : public ReconexaoTelas {
protected:
    // Set in the constructor because SetUp() calls the base class's SetUp() first, and the choice
    // has to be made by then.
    DesfechoTelas() { pelaPonte_ = true; }
    void SetUp() override
    {
        ReconexaoTelas::SetUp();
        // A fatal failure in the base SetUp() only returns from that function. Without this check
        // the lines below would go on with a fixture that is half built.
        if (HasFatalFailure())
            return;
        queda->prepara();
        // These are the tables the suites below save to while the link is being cut. A test that
        // does so on another table has to add it here, ahead of the reconnection.
        for (const char* t : {"TRANSP_PERGUNTAS_FREQUENTES", "TCEMT_CONSMEMBRO", "TCEMT_CONSMUNIC", "TRANSP_CONTRATOS",
                              "TRANSP_ATOS_PUBLICACOES"})
            queda->marca(t);
        // A database's triggers are taken at the attach.
        d->Conexao.disconnect();
        d->Conexao.connect();
    }

    // Read straight from the server, past the program and the relay.
    qlonglong valor(const std::string& sql)
    {
        // Each call opens its own attachment, so the count covers committed rows and not what the
        // program may still hold in an open transaction.
        fbx::Attachment a = fbx::Attachment::attach(direto());
        return umValor(a, sql);
    }
    // onde is pasted in after WHERE, so it must be a complete SQL condition. The tests use one
    // condition before and after the retry, which makes a change stored twice show up as a count
    // that is too high.
    qlonglong linhas(const std::string& tabela, const std::string& onde)
    {
        return valor("SELECT COUNT(*) FROM " + tabela + " WHERE " + onde);
    }
    // The screen's box, then the handler's reconnection (its box).
    void esperaCaixaEReconexao(const QString& antes = {})
    {
        QCoreApplication::processEvents(); // the reconnection, queued after the box
        QCoreApplication::processEvents(); // what the outcome queued
        // antes stands for a box shown before the error, such as the question of a deletion. It
        // only raises the expected count from one to two; its text appears nowhere in the
        // comparison.
        QStringList esperadas;
        if (!antes.isEmpty())
            esperadas << antes;
        ASSERT_EQ(caixas->chamadas().size(), size_t(esperadas.size() + 1)) << textosDasCaixas().join("\n--\n").toStdString();
        EXPECT_EQ(caixas->chamadas().back().titulo, "Erro");
        // The handler's message is collected in messages, apart from the screen's own boxes in
        // caixas. Exactly one is expected, so a second reconnection attempt that also complained
        // would fail here.
        ASSERT_EQ(messages.size(), 1u) << textosDosAvisos().join("\n--\n").toStdString();
        EXPECT_TRUE(messages[0].texto.startsWith(u8("FALHA DE CONEXÃO. TENTE NOVAMENTE!!")));
        EXPECT_TRUE(d->Conexao.connected());
        EXPECT_FALSE(d->Conexao.temDesfechoPendente());
        // Both collections are emptied so that the checks after the operator's next action see
        // just what that action produced.
        caixas->limpar();
        messages.clear();
    }
    // Types real key strokes, so the text goes through the editor as an operator's would. With
    // substitui the old text is selected and the first key replaces it; otherwise the cursor goes
    // to the end and the text is appended.
    void digitaNoEditor(QWidget* editor, const QString& texto, bool substitui)
    {
        auto* linha = qobject_cast<QLineEdit*>(editor);
        ASSERT_TRUE(linha);
        linha->setFocus();
        if (substitui)
            linha->selectAll();
        else
            linha->end(false);
        QTest::keyClicks(linha, texto);
    }
};

// ------------------------------------------------------------------ a register

namespace {

enum class Mudanca { Inclui, Altera, Exclui };
enum class Seguinte { Confirmar, Cancelar };

// One run of the register test: the change made, the way the commit is cut, and what the operator
// presses afterwards. nome becomes part of the test's name.
struct CasoCadastro {
    const char* nome;
    Mudanca mudanca;
    QuedaNoCommit::Modo modo;
    Seguinte seguinte;
};

// Gives ten cases: two changes by two modes by two next actions make eight, and the deletion adds
// one per mode. The deletion's Confirmar is a filler, since the test returns before looking at
// seguinte.
std::vector<CasoCadastro> casosCadastro()
{
    using M = QuedaNoCommit::Modo;
    std::vector<CasoCadastro> v;
    for (auto [nome, mudanca] : {std::pair{"Inclui", Mudanca::Inclui}, {"Altera", Mudanca::Altera}})
        for (M modo : {M::RespostaPerdida, M::NuncaFeito})
            for (Seguinte s : {Seguinte::Confirmar, Seguinte::Cancelar})
                v.push_back({nome, mudanca, modo, s});
    for (M modo : {M::RespostaPerdida, M::NuncaFeito})
        v.push_back({"Exclui", Mudanca::Exclui, modo, Seguinte::Confirmar});
    return v;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CasoCadastro.
void PrintTo(const CasoCadastro& c, std::ostream* os)
{
    *os << c.nome << '/' << QuedaNoCommit::nome(c.modo);
}

} // namespace

class DesfechoNoCadastro : public DesfechoTelas, public ::testing::WithParamInterface<CasoCadastro> {};

// FAQ: a new question, a question given trailing blanks (which Firebird's
// comparison would not tell from the old text), a question deleted.
TEST_P(DesfechoNoCadastro, TheScreenShowsWhatTheDatabaseHoldsAndTheNextActionEndsItOnce)
{
    const CasoCadastro& c = GetParam();
    // True when the commit reached the database and only its answer was lost. Every expectation
    // below that differs between the modes turns on this flag.
    const bool perdida = QuedaNoCommit::confirma(c.modo);
    auto& t = abre<TfrmPerguntasFrequentes>();
    ClientDataSet& lista = t.cadastro().cdsLista;
    ASSERT_GE(lista.recordCount(), 2);
    // Works on the last of at least two rows, so that a deletion still leaves something in the
    // list.
    lista.last();
    const qlonglong id = lista.fieldByName("ID_PERGUNTAS_FREQ").asLargeInt();
    const QString pergunta = lista.fieldByName("PERGUNTA").asString();
    const int noInicio = lista.recordCount();
    const std::string tabela = "TRANSP_PERGUNTAS_FREQUENTES";
    // The change as saved: one row of it in the database.
    std::string salvo;
    // Builds the condition that recognises the saved change. For an edit it is the length, because
    // the three blanks added would be ignored by an equality test: a question of 40 characters
    // must come back with 43.
    switch (c.mudanca) {
    case Mudanca::Inclui:
        salvo = "PERGUNTA = 'Nova pergunta'";
        break;
    case Mudanca::Altera:
        salvo = "ID_PERGUNTAS_FREQ = " + std::to_string(id) + " AND CHAR_LENGTH(PERGUNTA) = "
            + std::to_string(pergunta.size() + 3);
        break;
    case Mudanca::Exclui:
        salvo = "ID_PERGUNTAS_FREQ = " + std::to_string(id);
        break;
    }
    // Asks for exactly one row, or none after a deletion. A new question stored twice counts as
    // not saved properly, so this also guards against duplicates.
    auto foiSalvo = [&] { return linhas(tabela, salvo) == (c.mudanca == Mudanca::Exclui ? 0 : 1); };

    // The typing happens before the link is made to fail, so that inside durante() there is
    // nothing but the save.
    if (c.mudanca == Mudanca::Inclui) {
        t.BtnIncluir->click();
        digitaNoEditor(t.cadastro().editor("PERGUNTA"), "Nova pergunta", true);
    } else if (c.mudanca == Mudanca::Altera) {
        t.BtnAlterar->click();
        digitaNoEditor(t.cadastro().editor("PERGUNTA"), "   ", false);
    }
    // The answer is queued inside the action and before the click, because the question opens and
    // is answered during the click.
    ASSERT_TRUE(queda->durante(c.modo, [&] {
        if (c.mudanca == Mudanca::Exclui) {
            caixas->responder(mbYes);
            t.BtnExcluir->click();
        } else {
            t.BtnOk->click();
        }
    }));
    esperaCaixaEReconexao(c.mudanca == Mudanca::Exclui ? u8("Deseja realmente excluir o registro?") : QString());
    EXPECT_EQ(foiSalvo(), perdida);

    // The list as the database has it.
    const bool listado = lista.locate("ID_PERGUNTAS_FREQ", id);
    if (c.mudanca == Mudanca::Inclui)
        EXPECT_EQ(lista.locate("PERGUNTA", "Nova pergunta"), perdida);
    else if (c.mudanca == Mudanca::Exclui)
        EXPECT_EQ(listado, !perdida);
    if (c.mudanca == Mudanca::Exclui) {
        EXPECT_EQ(lista.recordCount(), noInicio - (perdida ? 1 : 0));
        if (!perdida) { // deleted for good now
            caixas->responder(mbYes);
            t.BtnExcluir->click();
            QCoreApplication::processEvents();
            EXPECT_TRUE(messages.empty()) << textosDosAvisos().join("\n--\n").toStdString();
            EXPECT_TRUE(foiSalvo());
        }
        return;
    }
    // The operator's own row, still offered.
    EXPECT_EQ(t.cadastro().RzPageControl1->currentWidget(), t.cadastro().tsDetalhe);
    EXPECT_TRUE(t.BtnOk->isEnabled());
    // If the commit happened, the row on the screen must count as already stored, with no pending
    // change. Otherwise the change is still pending, and the next Confirmar has something to send.
    EXPECT_EQ(t.cadastro().detalhe()->changeCount(), perdida ? 0 : 1);

    if (c.seguinte == Seguinte::Confirmar) {
        // The operator gets the same success message in both modes, though after a lost answer
        // there is nothing left to store.
        t.BtnOk->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(textosDasCaixas(), QStringList{"Registro Salvo com Sucesso!"});
        EXPECT_TRUE(messages.empty()) << textosDosAvisos().join("\n--\n").toStdString();
        EXPECT_TRUE(foiSalvo()) << "saved once";
        if (c.mudanca == Mudanca::Inclui)
            EXPECT_EQ(linhas(tabela, "PERGUNTA STARTING WITH 'Nova pergunta'"), 1);
    } else {
        t.BtnCancel->click();
        QCoreApplication::processEvents();
        EXPECT_TRUE(caixas->chamadas().empty()) << textosDasCaixas().join("\n--\n").toStdString();
        EXPECT_EQ(foiSalvo(), perdida) << "Cancelar drops only what was not committed";
        if (c.mudanca == Mudanca::Inclui)
            EXPECT_EQ(lista.locate("PERGUNTA", "Nova pergunta"), perdida);
        else {
            ASSERT_TRUE(lista.locate("ID_PERGUNTAS_FREQ", id));
            // Cancelar cannot take back a commit that happened: the question then keeps its three
            // blanks, and in the other mode the old text is back.
            EXPECT_EQ(lista.fieldByName("PERGUNTA").asString(), perdida ? pergunta + "   " : pergunta);
        }
    }
    EXPECT_EQ(t.cadastro().RzPageControl1->currentWidget(), t.cadastro().tsLista);
    // One more row only for a new question that is really in the database. An insert that was
    // never committed and then cancelled must leave the count as it was at the start.
    EXPECT_EQ(lista.recordCount(), noInicio + (c.mudanca == Mudanca::Inclui && foiSalvo() ? 1 : 0));
}

// Names must be unique within a suite, and the same change and mode appear with both next actions.
// The suffix Cancelar keeps those pairs apart.
INSTANTIATE_TEST_SUITE_P(Faq, DesfechoNoCadastro, ::testing::ValuesIn(casosCadastro()),
                         [](const ::testing::TestParamInfo<CasoCadastro>& i) {
                             return std::string(i.param.nome) + QuedaNoCommit::nome(i.param.modo)
                                 + (i.param.seguinte == Seguinte::Cancelar ? "Cancelar" : "");
                         });

// A row another session deleted stays listed until the list is read again;
// Excluir on it finds nothing to delete, and says so in Portuguese.
TEST_F(DesfechoTelas, DeletingARowGoneFromTheDatabaseIsExplainedInPortuguese)
{
    auto& t = abre<TfrmPerguntasFrequentes>();
    ClientDataSet& lista = t.cadastro().cdsLista;
    lista.last();
    const qlonglong id = lista.fieldByName("ID_PERGUNTAS_FREQ").asLargeInt();
    {
        // A second session removes the row without the program knowing. It is detached before the
        // click, so the screen's delete meets a row that is gone, not one in use.
        fbx::Attachment a = fbx::Attachment::attach(direto());
        a.execute("DELETE FROM TRANSP_PERGUNTAS_FREQUENTES WHERE ID_PERGUNTAS_FREQ = " + std::to_string(id));
        a.detach();
    }
    caixas->responder(mbYes);
    t.BtnExcluir->click();
    QCoreApplication::processEvents();
    // The question is the screen's single box here; the explanation arrives through messages, like
    // the reconnection's text in the other tests.
    EXPECT_EQ(textosDasCaixas(), QStringList{"Deseja realmente excluir o registro?"});
    ASSERT_EQ(messages.size(), 1u) << textosDosAvisos().join("\n--\n").toStdString();
    EXPECT_EQ(messages[0].texto, u8("Operação inválida em uma tabela vazia!!"));
    EXPECT_EQ(t.cadastro().RzPageControl1->currentWidget(), t.cadastro().tsLista);
    // The failed delete must not leave its transaction open, or the next action would run inside
    // it.
    EXPECT_FALSE(d->Conexao.inTransaction());
}

// ------------------------------------------------------------------ the councils

namespace {

// Each change makes the row resemble another one, or removes it, so the outcome can't be told just
// by searching for the values that were saved.
enum class NoConselho {
    MembroIgualAOutro,   // a new member equal in every column to one already there
    MembroComONomeDeOutro,
    MembroExcluido,
    CelularDeOutroConselho, // a council given the mobile number another has
};

struct CasoConselho {
    const char* nome;
    NoConselho mudanca;
    QuedaNoCommit::Modo modo;
};

// Four changes by two modes, eight cases. The mode without a commit is LigacaoCortada here, where
// the register test uses NuncaFeito.
std::vector<CasoConselho> casosConselho()
{
    using M = QuedaNoCommit::Modo;
    std::vector<CasoConselho> v;
    for (auto [nome, m] : {std::pair{"MembroIgualAOutro", NoConselho::MembroIgualAOutro},
                           {"MembroComONomeDeOutro", NoConselho::MembroComONomeDeOutro},
                           {"MembroExcluido", NoConselho::MembroExcluido},
                           {"CelularDeOutroConselho", NoConselho::CelularDeOutroConselho}})
        for (M modo : {M::RespostaPerdida, M::LigacaoCortada})
            v.push_back({nome, m, modo});
    return v;
}

void PrintTo(const CasoConselho& c, std::ostream* os)
{
    *os << c.nome << '/' << QuedaNoCommit::nome(c.modo);
}

// Matches by name alone, so it counts the existing member together with a copy or with another
// member renamed to this name.
const char* kAna = "NOME = 'Ana Paula Ferreira'";

} // namespace

// Copies the current row in field order. preenche() puts the values back by position, so both must
// be used on the same dataset, or on one with the same fields.
std::vector<QVariant> valoresDaLinha(ClientDataSet& c)
{
    std::vector<QVariant> valores;
    for (int i = 0; i < c.fieldCount(); ++i)
        valores.push_back(c.field(i).value());
    return valores;
}

// The dataset must already be inserting or editing, which the callers see to by clicking
// BtnIncluir first. Only the screen's record changes; nothing is stored until BtnOk.
void preenche(ClientDataSet& c, const std::vector<QVariant>& valores)
{
    for (int i = 0; i < c.fieldCount(); ++i)
        c.field(i).setValue(valores[size_t(i)]);
}

class DesfechoNosConselhos : public DesfechoTelas, public ::testing::WithParamInterface<CasoConselho> {};

// Tables without a key (members, located by all their values) and one
// whose key is no PK_ column (councils): the cases a look-up by values
// got wrong.
TEST_P(DesfechoNosConselhos, TheOutcomeIsFoundAndTheNextConfirmarSavesOnce)
{
    const CasoConselho& c = GetParam();
    const bool perdida = QuedaNoCommit::confirma(c.modo);
    const bool conselho = c.mudanca == NoConselho::CelularDeOutroConselho;
    // The two screens are different types, and the conditional needs one, so both are cast to
    // their common base. From here on the test drives either screen through TFormConselho.
    TFormConselho* t = conselho ? static_cast<TFormConselho*>(&abre<TfrmCadConselhoMunicipal>())
                                : static_cast<TFormConselho*>(&abre<TfrmCadConselhoMembros>());
    ClientDataSet& ds = t->dados();
    std::string tabela = conselho ? "TCEMT_CONSMUNIC" : "TCEMT_CONSMEMBRO";
    std::string salvo;
    qlonglong esperado = 1;
    switch (c.mudanca) {
    case NoConselho::MembroIgualAOutro:
        ASSERT_TRUE(ds.locate("NOME", "Ana Paula Ferreira"));
        {
            // The values are taken before BtnIncluir, because the click makes a new record current
            // and the existing member's row could no longer be read.
            const std::vector<QVariant> ana = valoresDaLinha(ds);
            t->BtnIncluir->click();
            preenche(ds, ana);
        }
        salvo = kAna;
        // The member already there and her copy both match, so the count goes from one to two. A
        // copy saved again after the reconnection would make three.
        esperado = 2;
        break;
    case NoConselho::MembroComONomeDeOutro:
        ASSERT_TRUE(ds.locate("NOME", "Marta Regina Alves"));
        t->BtnAlterar->click();
        // The renamed member now matches the same condition as the existing one, again two rows
        // once saved.
        ds.fieldByName("NOME").setValue("Ana Paula Ferreira");
        salvo = kAna;
        esperado = 2;
        break;
    case NoConselho::MembroExcluido:
        // Nothing is edited in this case: the row is only made current, and the deletion itself
        // runs inside durante().
        salvo = "NOME = 'José Carlos de Souza'";
        esperado = 0;
        ASSERT_TRUE(ds.locate("NOME", u8("José Carlos de Souza")));
        break;
    case NoConselho::CelularDeOutroConselho:
        ASSERT_TRUE(ds.locate("CODIGO", 1));
        t->BtnAlterar->click();
        ds.fieldByName("CELULAR").setValue("(15) 99701-2020");
        // CODIGO is part of the condition, so the other council with the same number is not
        // counted. esperado stays at its initial 1.
        salvo = "CODIGO = 1 AND CELULAR = '(15) 99701-2020'";
        break;
    }
    // Counted after the editing but before the save, as the value to expect when the commit did
    // not happen: one for the copied or renamed member, one for the deletion, none for the
    // council.
    const qlonglong antes = linhas(tabela, salvo);
    ASSERT_TRUE(queda->durante(c.modo, [&] {
        if (c.mudanca == NoConselho::MembroExcluido) {
            caixas->responder(mbYes);
            t->BtnExcluir->click();
        } else {
            t->BtnOk->click();
        }
    }));
    const bool exclusao = c.mudanca == NoConselho::MembroExcluido;
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_FALSE(caixas->chamadas().empty());
    // Only the last box is compared, since a deletion has its question before it. Saving and
    // deleting each have their own error text on these screens.
    EXPECT_EQ(caixas->chamadas().back().texto, exclusao ? "Erro ao Excluir o Regitro!!!" : t->erroAoGravar);
    ASSERT_EQ(messages.size(), 1u) << textosDosAvisos().join("\n--\n").toStdString();
    EXPECT_FALSE(d->Conexao.temDesfechoPendente());
    // For the copied member this means two rows when only the answer was lost, and still one when
    // the link was cut before the commit took effect.
    EXPECT_EQ(linhas(tabela, salvo), perdida ? esperado : antes);
    caixas->limpar();
    messages.clear();

    if (exclusao) {
        // The list shows what the database holds.
        EXPECT_EQ(ds.locate("NOME", u8("José Carlos de Souza")), !perdida);
        // Whichever way the deletion ended, it must not linger as a pending change that a later
        // save would send.
        EXPECT_EQ(ds.changeCount(), 0);
        return;
    }
    EXPECT_EQ(ds.changeCount(), perdida ? 0 : 1);
    EXPECT_TRUE(t->BtnOk->isEnabled());
    // With the commit already made there is no pending change, so this click must store nothing
    // more and still report success.
    t->BtnOk->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(textosDasCaixas(), QStringList{"Registro Gravado com Sucesso!!!"});
    EXPECT_TRUE(messages.empty()) << textosDosAvisos().join("\n--\n").toStdString();
    EXPECT_EQ(linhas(tabela, salvo), esperado) << "saved once";
    EXPECT_EQ(ds.changeCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Conselhos, DesfechoNosConselhos, ::testing::ValuesIn(casosConselho()),
                         [](const ::testing::TestParamInfo<CasoConselho>& i) {
                             return std::string(i.param.nome) + QuedaNoCommit::nome(i.param.modo);
                         });

// The link lost before the save: the save fails with the reconnection's
// box, and the screen still shows the operator's own new member, in edit.
TEST_F(DesfechoTelas, AFailedSaveOfACouncilMemberLeavesTheOperatorsOwnRow)
{
    auto& t = abre<TfrmCadConselhoMembros>();
    ClientDataSet& ds = t.dados();
    ASSERT_TRUE(ds.locate("NOME", "Ana Paula Ferreira"));
    // An existing member supplies a full set of values; only the name and the CPF are then
    // changed, which makes the new row easy to count.
    const std::vector<QVariant> ana = valoresDaLinha(ds);
    t.BtnIncluir->click();
    preenche(ds, ana);
    ds.fieldByName("NOME").setValue("Helena Duarte");
    ds.fieldByName("CPF").setValue("001999");
    // The link goes before BtnOk is pressed, so unlike the cases above there is no commit whose
    // outcome would have to be found.
    servidorReinicia();
    t.BtnOk->click();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(messages.size(), 1u) << textosDosAvisos().join("\n--\n").toStdString();
    // Both the dataset and the edit box are checked, so that a list read again after the
    // reconnection can't have replaced the typed member with another one.
    EXPECT_EQ(ds.fieldByName("NOME").asString(), "Helena Duarte");
    EXPECT_EQ(t.edNome->text(), "Helena Duarte");
    EXPECT_TRUE(t.BtnOk->isEnabled());
    EXPECT_EQ(linhas("TCEMT_CONSMEMBRO", "NOME = 'Helena Duarte'"), 0);

    caixas->limpar();
    messages.clear();
    // The second click works on the reconnected link and needs no retyping, as the record is still
    // in edit.
    t.BtnOk->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(textosDasCaixas(), QStringList{"Registro Gravado com Sucesso!!!"});
    EXPECT_EQ(linhas("TCEMT_CONSMEMBRO", "NOME = 'Helena Duarte'"), 1);
}

// ------------------------------------------------------------------ the document rows

namespace {

// The suite on the acts uses this type too, and there inclui stands for an edit instead of an
// added document.
struct CasoDocumento {
    const char* nome;
    bool inclui; // else the document is removed
    QuedaNoCommit::Modo modo;
};

std::vector<CasoDocumento> casosDocumento()
{
    using M = QuedaNoCommit::Modo;
    std::vector<CasoDocumento> v;
    for (auto [nome, inclui] : {std::pair{"Incluir", true}, {"Excluir", false}})
        for (M modo : {M::RespostaPerdida, M::LigacaoCortada})
            v.push_back({nome, inclui, modo});
    return v;
}

void PrintTo(const CasoDocumento& c, std::ostream* os)
{
    *os << c.nome << '/' << QuedaNoCommit::nome(c.modo);
}

} // namespace

class DesfechoNosDocumentos : public DesfechoTelas, public ::testing::WithParamInterface<CasoDocumento> {
protected:
    // A document row of contract 0001/25 (the table's first row asks of
    // the import otherwise).
    qlonglong insereDocumento(const QString& descricao)
    {
        // The id comes from the table's generator, so rows numbered from it later can't collide
        // with this one. RDB$DATABASE has a single row, which makes the select return one value.
        const qlonglong id =
            d->Conexao.select("SELECT GEN_ID(GEN_TRANSP_CONTRATOS, 1) FROM RDB$DATABASE").rows.at(0).at(0).toInt64();
        d->Conexao.execSql("INSERT INTO TRANSP_CONTRATOS (ID_CONTRATO, CODIGO, EMPRESA, ARQUIVO, ARQUIVO_TIPO, "
                           "ARQUIVO_DESCRICAO, PK_TRANSP_CONTRATOS, DB) VALUES (?, '0001/25', 1, ?, 'PDF', ?, -1, 1)",
                           {fbx::Value(int64_t(id)), fbx::Value(fbx::Bytes{"%PDF-1.4 de teste"}),
                            fbx::Value(descricao.toStdString())});
        return id;
    }
};

// Incluir Documento and Excluir Documento on the contracts screen: an add
// that was committed is on the grid and not offered again; one that was
// not is still there to add, once. A removal likewise.
TEST_P(DesfechoNosDocumentos, TheDocumentIsAddedOrRemovedOnce)
{
    const CasoDocumento& c = GetParam();
    const bool feito = QuedaNoCommit::confirma(c.modo);
    // Inserted before the screen opens, so that the contract's grid shows it from the start. It is
    // the document to remove in one half of the cases and a bystander in the other.
    const qlonglong anterior = insereDocumento("anterior");
    auto& t = abre<TFrmContratos>();
    t.BtnAlterar->click();
    ASSERT_EQ(t.RzPageControl1->currentWidget(), t.tsDetalhe);
    ClientDataSet& grade = d->cdsContrato;
    // One row confirms that the contract opened is the one the document was given to, and it is
    // the base for the counts further down.
    ASSERT_EQ(grade.recordCount(), 1);
    const std::string salvo = c.inclui ? "ARQUIVO_DESCRICAO = 'Extrato'" : "ARQUIVO_DESCRICAO = 'anterior'";
    const qlonglong esperado = c.inclui ? 1 : 0;
    const QString caminho = home() + "extrato.pdf";
    {
        // The inner block closes the file, so its content is on disk before the screen reads it.
        QFile f(caminho);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4 extrato");
    }
    ASSERT_TRUE(queda->durante(c.modo, [&] {
        if (c.inclui) {
            t.edArquivo->setText(caminho);
            t.edDescricao->setText("Extrato");
            t.RzBitBtn1->click();
        } else {
            ASSERT_TRUE(grade.locate("ID_CONTRATO", anterior));
            caixas->responder(mbYes);
            t.btnCancelarCota->click();
        }
    }));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The add's own box; a removal has the handler's alone.
    ASSERT_FALSE(caixas->chamadas().empty());
    if (c.inclui)
        EXPECT_EQ(caixas->chamadas().back().titulo, "Erro") << textosDasCaixas().join("\n--\n").toStdString();
    else
        EXPECT_EQ(textosDasCaixas(), QStringList{"Deseja realmente excluir o documento deste Contrato?"});
    ASSERT_EQ(messages.size(), 1u) << textosDosAvisos().join("\n--\n").toStdString();
    EXPECT_TRUE(messages[0].texto.startsWith(u8("FALHA DE CONEXÃO. TENTE NOVAMENTE!!")));
    EXPECT_FALSE(d->Conexao.temDesfechoPendente());
    // esperado is 1 for an add and 0 for a removal, and 1 - esperado is the state before the
    // change. An add that was not committed gives 0 rows, a removal that was not gives 1.
    EXPECT_EQ(linhas("TRANSP_CONTRATOS", salvo), feito ? esperado : 1 - esperado);
    caixas->limpar();
    messages.clear();

    // The grid as the database has it, and nothing pending on it.
    EXPECT_EQ(grade.changeCount(), 0);
    // With the earlier document in place, an add leaves two rows if committed and one if not; a
    // removal leaves none or one.
    EXPECT_EQ(grade.recordCount(), c.inclui ? (feito ? 2 : 1) : (feito ? 0 : 1));
    if (c.inclui) {
        EXPECT_EQ(grade.locate("ARQUIVO_DESCRICAO", "Extrato"), feito);
        EXPECT_EQ(t.edArquivo->text(), feito ? QString() : caminho) << "offered again only when not added";
        // The path and description are still in their fields after an add that was not committed,
        // so the operator just presses the button again.
        if (!feito)
            t.RzBitBtn1->click();
    } else if (!feito) {
        // The grid may have been read again since the first attempt, so the document is located
        // anew before it is removed.
        ASSERT_TRUE(grade.locate("ID_CONTRATO", anterior));
        caixas->responder(mbYes);
        t.btnCancelarCota->click();
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.empty()) << textosDosAvisos().join("\n--\n").toStdString();
    EXPECT_EQ(linhas("TRANSP_CONTRATOS", salvo), esperado) << "added or removed once";
    EXPECT_EQ(grade.recordCount(), c.inclui ? 2 : 0);

    caixas->limpar();
    // Confirmar on the contract itself must still work after the interrupted document, without a
    // second box or a leftover change.
    t.BtnOk->click();
    EXPECT_EQ(textosDasCaixas(), QStringList{"Registro Salvo com Sucesso!"});
}

INSTANTIATE_TEST_SUITE_P(Contratos, DesfechoNosDocumentos, ::testing::ValuesIn(casosDocumento()),
                         [](const ::testing::TestParamInfo<CasoDocumento>& i) {
                             return std::string(i.param.nome) + QuedaNoCommit::nome(i.param.modo);
                         });

// ------------------------------------------------------------------ the acts

class DesfechoNosAtos : public DesfechoTelas, public ::testing::WithParamInterface<CasoDocumento> {};

// An act edited (Confirmar) or deleted (Excluir): the list shows what the
// database holds once the outcome is found, and the operator's next action
// ends the change once.
TEST_P(DesfechoNosAtos, TheActIsSavedOrDeletedOnce)
{
    const CasoDocumento& c = GetParam();
    const bool feito = QuedaNoCommit::confirma(c.modo);
    // The case type is borrowed from the documents, where the flag means an add; here true is an
    // edit and false a deletion.
    const bool altera = c.inclui;
    auto& t = abre<TFrmAtosPublicacoes>();
    ASSERT_TRUE(t.cdsLista.locate("TIPO", "LEI"));
    const qlonglong id = t.cdsLista.fieldByName("ID_ATO").asLargeInt();
    // The edit is recognised by its ending. For a deletion the id alone is enough, as no row with
    // it may remain.
    const std::string salvo = "ID_ATO = " + std::to_string(id) + (altera ? " AND DESCRICAO LIKE '% Revisada.'" : "");
    const qlonglong esperado = altera ? 1 : 0;
    if (altera) {
        t.BtnAlterar->click();
        t.edDescricao->setFocus();
        QTest::keyClicks(t.edDescricao, " Revisada.");
    }
    ASSERT_TRUE(queda->durante(c.modo, [&] {
        if (altera) {
            t.BtnOk->click();
        } else {
            caixas->responder(mbYes);
            t.BtnExcluir->click();
        }
    }));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_FALSE(caixas->chamadas().empty());
    EXPECT_EQ(caixas->chamadas().back().titulo, "Erro") << textosDasCaixas().join("\n--\n").toStdString();
    ASSERT_EQ(messages.size(), 1u) << textosDosAvisos().join("\n--\n").toStdString();
    EXPECT_TRUE(messages[0].texto.startsWith(u8("FALHA DE CONEXÃO. TENTE NOVAMENTE!!")));
    EXPECT_FALSE(d->Conexao.temDesfechoPendente());
    // An edit that was not committed leaves no row with the new ending, and a deletion that was
    // not leaves the act's one row.
    EXPECT_EQ(linhas("TRANSP_ATOS_PUBLICACOES", salvo), feito ? esperado : 1 - esperado);
    caixas->limpar();
    messages.clear();

    // The list as the database has it.
    if (altera) {
        ASSERT_TRUE(t.cdsLista.locate("ID_ATO", id));
        EXPECT_EQ(t.cdsLista.fieldByName("DESCRICAO").asString().endsWith(" Revisada."), feito);
        EXPECT_EQ(t.RzPageControl1->currentWidget(), t.tsDetalhe) << "the operator's act stays open";
        // The pending change belongs to the data module's cdsAtos, while the list is a separate
        // dataset on the screen. The list can thus show the database's text while the operator's
        // edit waits in the other.
        EXPECT_EQ(d->cdsAtos.changeCount(), feito ? 0 : 1);
        t.BtnOk->click();
        EXPECT_EQ(textosDasCaixas(), QStringList{"Registro Salvo com Sucesso!"});
    } else {
        EXPECT_EQ(t.cdsLista.locate("ID_ATO", id), !feito);
        // A deletion found to be committed closes the act and returns to the list. Otherwise the
        // act stays open on the detail page, ready for the second Excluir.
        EXPECT_EQ(t.RzPageControl1->currentWidget(), feito ? t.tsLista : t.tsDetalhe);
        if (!feito) {
            caixas->responder(mbYes);
            t.BtnExcluir->click();
            EXPECT_EQ(textosDasCaixas(), QStringList{"Deseja realmente excluir o registro?"});
        }
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.empty()) << textosDosAvisos().join("\n--\n").toStdString();
    EXPECT_EQ(linhas("TRANSP_ATOS_PUBLICACOES", salvo), esperado) << "saved or deleted once";
    EXPECT_EQ(t.RzPageControl1->currentWidget(), t.tsLista);
    // Whatever the mode, both paths end alike: an edited act is still listed and a deleted one is
    // gone.
    EXPECT_EQ(t.cdsLista.locate("ID_ATO", id), altera);
}

// The cases are written out because the names differ from those of the documents, although the
// type and its flag are the same.
INSTANTIATE_TEST_SUITE_P(Atos, DesfechoNosAtos,
                         ::testing::Values(CasoDocumento{"Altera", true, QuedaNoCommit::Modo::RespostaPerdida},
                                           CasoDocumento{"Altera", true, QuedaNoCommit::Modo::LigacaoCortada},
                                           CasoDocumento{"Exclui", false, QuedaNoCommit::Modo::RespostaPerdida},
                                           CasoDocumento{"Exclui", false, QuedaNoCommit::Modo::LigacaoCortada}),
                         [](const ::testing::TestParamInfo<CasoDocumento>& i) {
                             return std::string(i.param.nome) + QuedaNoCommit::nome(i.param.modo);
                         });

// A save whose commit lost its link, on the screens: the screen's box and
// the handler's reconnection, which finds from the transaction itself
// whether the commit happened; then the screen shows what the database
// holds, and the operator's next Confirmar (or Cancelar) stores the change
// once, or drops it, as it stands.
#include "ReconexaoTelasFixture.h"

#include "app/cadastros/PerguntasFrequentes.h"
#include "app/conselhos/ConselhoMembros.h"
#include "app/conselhos/ConselhoMunicipal.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

using quorvane::test::QuedaNoCommit;

class DesfechoTelas : public ReconexaoTelas {
protected:
    DesfechoTelas() { pelaPonte_ = true; }
    void SetUp() override
    {
        ReconexaoTelas::SetUp();
        if (HasFatalFailure())
            return;
        queda->prepara();
        for (const char* t : {"TRANSP_PERGUNTAS_FREQUENTES", "TCEMT_CONSMEMBRO", "TCEMT_CONSMUNIC", "TRANSP_CONTRATOS"})
            queda->marca(t);
        // A database's triggers are taken at the attach.
        d->Conexao.disconnect();
        d->Conexao.connect();
    }

    // Read straight from the server, past the program and the relay.
    qlonglong valor(const std::string& sql)
    {
        fbx::Attachment a = fbx::Attachment::attach(direto());
        return umValor(a, sql);
    }
    qlonglong linhas(const std::string& tabela, const std::string& onde)
    {
        return valor("SELECT COUNT(*) FROM " + tabela + " WHERE " + onde);
    }
    // The screen's box, then the handler's reconnection (its box).
    void esperaCaixaEReconexao(const QString& antes = {})
    {
        QCoreApplication::processEvents(); // the reconnection, queued after the box
        QCoreApplication::processEvents(); // what the outcome queued
        QStringList esperadas;
        if (!antes.isEmpty())
            esperadas << antes;
        ASSERT_EQ(caixas->chamadas().size(), size_t(esperadas.size() + 1)) << textosDasCaixas().join("\n--\n").toStdString();
        EXPECT_EQ(caixas->chamadas().back().titulo, "Erro");
        ASSERT_EQ(messages.size(), 1u) << textosDosAvisos().join("\n--\n").toStdString();
        EXPECT_TRUE(messages[0].texto.startsWith(u8("FALHA DE CONEXÃO. TENTE NOVAMENTE!!")));
        EXPECT_TRUE(d->Conexao.connected());
        EXPECT_FALSE(d->Conexao.temDesfechoPendente());
        caixas->limpar();
        messages.clear();
    }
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

struct CasoCadastro {
    const char* nome;
    Mudanca mudanca;
    QuedaNoCommit::Modo modo;
    Seguinte seguinte;
};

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
    const bool perdida = QuedaNoCommit::confirma(c.modo);
    auto& t = abre<TfrmPerguntasFrequentes>();
    ClientDataSet& lista = t.cadastro().cdsLista;
    ASSERT_GE(lista.recordCount(), 2);
    lista.last();
    const qlonglong id = lista.fieldByName("ID_PERGUNTAS_FREQ").asLargeInt();
    const QString pergunta = lista.fieldByName("PERGUNTA").asString();
    const int noInicio = lista.recordCount();
    const std::string tabela = "TRANSP_PERGUNTAS_FREQUENTES";
    // The change as saved: one row of it in the database.
    std::string salvo;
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
    auto foiSalvo = [&] { return linhas(tabela, salvo) == (c.mudanca == Mudanca::Exclui ? 0 : 1); };

    if (c.mudanca == Mudanca::Inclui) {
        t.BtnIncluir->click();
        digitaNoEditor(t.cadastro().editor("PERGUNTA"), "Nova pergunta", true);
    } else if (c.mudanca == Mudanca::Altera) {
        t.BtnAlterar->click();
        digitaNoEditor(t.cadastro().editor("PERGUNTA"), "   ", false);
    }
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
    EXPECT_EQ(t.cadastro().detalhe()->changeCount(), perdida ? 0 : 1);

    if (c.seguinte == Seguinte::Confirmar) {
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
            EXPECT_EQ(lista.fieldByName("PERGUNTA").asString(), perdida ? pergunta + "   " : pergunta);
        }
    }
    EXPECT_EQ(t.cadastro().RzPageControl1->currentWidget(), t.cadastro().tsLista);
    EXPECT_EQ(lista.recordCount(), noInicio + (c.mudanca == Mudanca::Inclui && foiSalvo() ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(Faq, DesfechoNoCadastro, ::testing::ValuesIn(casosCadastro()),
                         [](const ::testing::TestParamInfo<CasoCadastro>& i) {
                             return std::string(i.param.nome) + QuedaNoCommit::nome(i.param.modo)
                                 + (i.param.seguinte == Seguinte::Cancelar ? "Cancelar" : "");
                         });

// ------------------------------------------------------------------ the councils

namespace {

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

const char* kAna = "NOME = 'Ana Paula Ferreira'";

} // namespace

std::vector<QVariant> valoresDaLinha(ClientDataSet& c)
{
    std::vector<QVariant> valores;
    for (int i = 0; i < c.fieldCount(); ++i)
        valores.push_back(c.field(i).value());
    return valores;
}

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
            const std::vector<QVariant> ana = valoresDaLinha(ds);
            t->BtnIncluir->click();
            preenche(ds, ana);
        }
        salvo = kAna;
        esperado = 2;
        break;
    case NoConselho::MembroComONomeDeOutro:
        ASSERT_TRUE(ds.locate("NOME", "Marta Regina Alves"));
        t->BtnAlterar->click();
        ds.fieldByName("NOME").setValue("Ana Paula Ferreira");
        salvo = kAna;
        esperado = 2;
        break;
    case NoConselho::MembroExcluido:
        salvo = "NOME = 'José Carlos de Souza'";
        esperado = 0;
        ASSERT_TRUE(ds.locate("NOME", u8("José Carlos de Souza")));
        break;
    case NoConselho::CelularDeOutroConselho:
        ASSERT_TRUE(ds.locate("CODIGO", 1));
        t->BtnAlterar->click();
        ds.fieldByName("CELULAR").setValue("(15) 99701-2020");
        salvo = "CODIGO = 1 AND CELULAR = '(15) 99701-2020'";
        break;
    }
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
    EXPECT_EQ(caixas->chamadas().back().texto, exclusao ? "Erro ao Excluir o Regitro!!!" : t->erroAoGravar);
    ASSERT_EQ(messages.size(), 1u) << textosDosAvisos().join("\n--\n").toStdString();
    EXPECT_FALSE(d->Conexao.temDesfechoPendente());
    EXPECT_EQ(linhas(tabela, salvo), perdida ? esperado : antes);
    caixas->limpar();
    messages.clear();

    if (exclusao) {
        // The list shows what the database holds.
        EXPECT_EQ(ds.locate("NOME", u8("José Carlos de Souza")), !perdida);
        EXPECT_EQ(ds.changeCount(), 0);
        return;
    }
    EXPECT_EQ(ds.changeCount(), perdida ? 0 : 1);
    EXPECT_TRUE(t->BtnOk->isEnabled());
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
    const std::vector<QVariant> ana = valoresDaLinha(ds);
    t.BtnIncluir->click();
    preenche(ds, ana);
    ds.fieldByName("NOME").setValue("Helena Duarte");
    ds.fieldByName("CPF").setValue("001999");
    servidorReinicia();
    t.BtnOk->click();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(messages.size(), 1u) << textosDosAvisos().join("\n--\n").toStdString();
    EXPECT_EQ(ds.fieldByName("NOME").asString(), "Helena Duarte");
    EXPECT_EQ(t.edNome->text(), "Helena Duarte");
    EXPECT_TRUE(t.BtnOk->isEnabled());
    EXPECT_EQ(linhas("TCEMT_CONSMEMBRO", "NOME = 'Helena Duarte'"), 0);

    caixas->limpar();
    messages.clear();
    t.BtnOk->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(textosDasCaixas(), QStringList{"Registro Gravado com Sucesso!!!"});
    EXPECT_EQ(linhas("TCEMT_CONSMEMBRO", "NOME = 'Helena Duarte'"), 1);
}

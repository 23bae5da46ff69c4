// The synchronisation run: the marked rows of a list go to the service,
// take over the next year's identifiers or are skipped when damaged; the
// copies and the clearing; and a fault at each step of a row, after which
// no document is lost and nothing on the service is left unnamed.
#include "SincFixture.h"

#include "data/EventosPendentes.h"
#include "net/Http.h"

#include <QLabel>
#include <QProgressBar>
#include <QStandardPaths>

#include <csignal>
#include <map>
#include <optional>
#include <sys/types.h>

using namespace orvo;
using namespace orvo::test;

namespace {

const QString kFalhaContratos = QString::fromUtf8(
    "Ocorreu algum erro ao sincronizar os anexos dos Contratos, entre em contato com o suporte técnico!!\rErro:");

} // namespace

class SincronizacaoTest : public SincFixture {
protected:
    void marca(const QString& anexo, std::initializer_list<int> chaves)
    {
        ClientDataSet& ds = *modulo.lista(anexo);
        for (int chave : chaves) {
            ASSERT_TRUE(ds.locate(tipo(anexo).chave, chave)) << chave;
            ds.edit();
            ds.fieldByName("MARCA_ITEM").setAsString("S");
            ds.post();
        }
    }
    bool sincroniza(const QString& anexo)
    {
        return modulo.SincAnexos(&atu, &cont, &pb, anexo);
    }
    QString copia(const QString& relativo) const
    {
        return home() + QStringLiteral("ANEXOS_COPIA/") + relativo;
    }
    static QByteArray lido(const QString& caminho)
    {
        QFile f(caminho);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
    }
    QStringList textosDasCaixas()
    {
        QStringList t;
        for (const auto& c : caixas->chamadas())
            t << c.texto;
        return t;
    }
    static QString codigoDe(int chave) { return QStringLiteral("%1/25").arg(chave, 4, 10, QLatin1Char('0')); }
    // The row, with the same document, in the current year and the years given.
    void insereNosAnos(int chave, const QByteArray& conteudo, std::initializer_list<int> anos)
    {
        for (int y : anos)
            insere(y, "CONTRATO", chave, conteudo, "Contrato", "PDF", codigoDe(chave));
    }
    void marcaLista(const std::vector<int>& chaves)
    {
        for (int chave : chaves)
            marca("CONTRATO", {chave});
    }
    // The year's row holds the current year's identifiers.
    void esperaLigada(int ano, int chave)
    {
        SCOPED_TRACE(testing::Message() << "year " << ano << ", row " << chave);
        const qint64 arquivo = idDe(2025, "CONTRATO", chave, "ID_FX_ARQUIVO");
        EXPECT_GT(arquivo, 0);
        EXPECT_EQ(idDe(ano, "CONTRATO", chave, "ID_FX_ARQUIVO"), arquivo);
        EXPECT_EQ(idDe(ano, "CONTRATO", chave, "ID_ANEXOS"), idDe(2025, "CONTRATO", chave, "ID_ANEXOS"));
        EXPECT_EQ(idDe(ano, "CONTRATO", chave, "ID_FX_PASTA"), idDe(2025, "CONTRATO", chave, "ID_FX_PASTA"));
        EXPECT_EQ(linha(ano, "CONTRATO", chave).text(0, "SINC_ARQ"), "S");
    }

    // The current year's next transaction number, read in a transaction
    // of its own (the monitoring tables hold still within one).
    qint64 proximaTransacao()
    {
        fbx::Transaction tx = conexao.attachment().startTransaction(fbx::TxOptions::readOnlyCommitted());
        fbx::Statement& st = conexao.preparada(tx, QStringLiteral("SELECT MON$NEXT_TRANSACTION FROM MON$DATABASE"));
        st.execute(tx);
        EXPECT_TRUE(st.fetch());
        const qint64 n = st.get(0).toInt64();
        st.close();
        tx.commit();
        return n;
    }

    TdmSincAnexos modulo;
    QLabel atu, cont;
    QProgressBar pb;
};

TEST_F(SincronizacaoTest, MarkedRowsReachTheServiceOnceAndAreClearedOnlyWhenConfirmed)
{
    const QByteArray a = documento(2000, 'a'), b = documento(1500, 'b'), e = documento(1200, 'e');
    insere(2025, "CONTRATO", 1, a, QString::fromUtf8("Ofício nº 5/2024 & anexo"), "PDF", "0001/25");
    insere(2025, "CONTRATO", 2, b, "Aditivo", "PDF", "0002/25");
    insere(2025, "CONTRATO", 3, documento(100), "Danificado", "PDF", "0003/25");
    insere(2025, "CONTRATO", 4, documento(900), "Fora da marca", "PDF", "0004/25");
    insere(2025, "CONTRATO", 5, e, "Enviado antes", "PDF", "0005/25");
    insere(2024, "CONTRATO", 1, a, "No ano anterior", "PDF", "0001/25");
    // The next year already holds row 2's document; this year row 5's.
    const int64_t cad = fake.addCadastro("TRANSP_CONTRATOS", "ORVO", "CONT_TRANSP|2");
    const int64_t pasta = fake.addPasta(cad, "Contrato Dedezireruzev 2", true);
    const int64_t noSeguinte = fake.addArquivo(pasta, "Aditivo.pdf", b.toStdString());
    insere(2026, "CONTRATO", 2, b, "Aditivo", "PDF", "0002/25");
    ano(2026).execSql("UPDATE TRANSP_CONTRATOS SET ID_ANEXOS = ?, ID_FX_PASTA = ?, ID_FX_ARQUIVO = ?, SINC_ARQ = 'S'",
                      {cad, pasta, noSeguinte});
    const int64_t antes = fake.addArquivo(pasta, "Enviado.pdf", e.toStdString());
    exec("UPDATE TRANSP_CONTRATOS SET ID_FX_ARQUIVO = ?, SINC_ARQ = 'S' WHERE ID_CONTRATO = 5", {antes});

    modulo.AbrirDataset(true);
    ASSERT_EQ(modulo.cdsContrato.recordCount(), 5);
    marca("CONTRATO", {1, 2, 3, 5});
    modulo.CopiaAnexo = true;
    modulo.ExcluiAnexos = true;
    fake.clearRequests();
    EXPECT_TRUE(sincroniza("CONTRATO")) << modulo.MsgErro.toStdString();

    const ResumoSincronizacao& r = modulo.resumo();
    EXPECT_EQ(r.enviados, 1);
    EXPECT_EQ(r.aproveitados, 2);
    EXPECT_EQ(r.ignorados, 1);
    EXPECT_EQ(r.falhas, 0);
    EXPECT_EQ(r.texto(), "Enviados: 1 | Aproveitados: 2 | Ignorados: 1 | Com falha: 0");
    EXPECT_EQ(textosDasCaixas(), QStringList{QString::fromUtf8("O anexo do Contrato: 0003/25, não sera sincronizado, pois "
                                                               "esta corrompido.\rO recomendavel é excluir o registro e "
                                                               "lançar novamente")});
    EXPECT_EQ(atu.text(), "Sincronizando Anexos dos Contratos");
    EXPECT_EQ(cont.text(), "4 de 4 - 0005/25");
    EXPECT_EQ(pb.value(), 4);
    EXPECT_EQ(pb.maximum(), 4);

    // Row 1 was uploaded, copied into 2024 and cleared.
    const qint64 f1 = idDe(2025, "CONTRATO", 1, "ID_FX_ARQUIVO");
    EXPECT_EQ(fake.conteudo(f1), a.toStdString());
    EXPECT_EQ(idDe(2024, "CONTRATO", 1, "ID_FX_ARQUIVO"), f1);
    EXPECT_EQ(fake.count("POST", "api/files/arquivos"), 1u);
    // Row 2 took the next year's identifiers; row 5 kept its own; both
    // were cleared after the service gave the file back whole.
    EXPECT_EQ(idDe(2025, "CONTRATO", 2, "ID_FX_ARQUIVO"), noSeguinte);
    EXPECT_EQ(idDe(2025, "CONTRATO", 2, "ID_ANEXOS"), cad);
    EXPECT_EQ(fake.count("GET", "api/files/arquivos/" + std::to_string(noSeguinte) + "/download"), 1u);
    EXPECT_EQ(fake.count("GET", "api/files/arquivos/" + std::to_string(antes) + "/download"), 1u);
    for (int chave : {1, 2, 5}) {
        EXPECT_TRUE(conteudoDe(2025, "CONTRATO", chave).isNull()) << chave;
        EXPECT_EQ(linha(2025, "CONTRATO", chave).text(0, "EXC_ARQ"), "S") << chave;
    }
    EXPECT_EQ(modulo.LIdFluxoArquivo, antes);
    // The damaged row and the unmarked one are as they were.
    EXPECT_EQ(conteudoDe(2025, "CONTRATO", 3), documento(100));
    EXPECT_EQ(idDe(2025, "CONTRATO", 3, "ID_FX_ARQUIVO"), -1);
    EXPECT_EQ(conteudoDe(2025, "CONTRATO", 4), documento(900));
    EXPECT_EQ(idDe(2025, "CONTRATO", 4, "ID_FX_ARQUIVO"), -1);

    // The copies stay, the damaged one too; only the uploaded row's
    // registration step wrote an audit entry; the clearing wrote none.
    EXPECT_EQ(lido(copia("CONTRATOS/0001-25/Oficio_no_5-2024_E_anexo.pdf")), a);
    EXPECT_EQ(lido(copia("CONTRATOS/0002-25/Aditivo.pdf")), b);
    EXPECT_EQ(lido(copia("CONTRATOS/0003-25/Danificado.pdf")), documento(100));
    EXPECT_EQ(entradasDeAuditoria(), 1);

    // Reopened, the cleared rows are gone from the list.
    modulo.AbrirDataset(false);
    modulo.AbrirDataset(true);
    EXPECT_EQ(modulo.cdsContrato.recordCount(), 2);
}

TEST_F(SincronizacaoTest, WithoutTheOptionsCopiesGoAndBlobsStay)
{
    insere(2025, "CONVENIO", 1, documento(800), "Termo  de fomento", "PDF", "12/2025");
    insere(2025, "CONVENIO", 2, documento(700), "Plano*de?trabalho", ".Pdf", "13/2025");
    modulo.AbrirDataset(true);
    marca("CONVENIO", {1, 2});
    EXPECT_TRUE(sincroniza("CONVENIO")) << modulo.MsgErro.toStdString();
    EXPECT_EQ(modulo.resumo().enviados, 2);
    for (int chave : {1, 2}) {
        EXPECT_EQ(conteudoDe(2025, "CONVENIO", chave), documento(chave == 1 ? 800 : 700));
        EXPECT_EQ(linha(2025, "CONVENIO", chave).text(0, "SINC_ARQ"), "S");
        EXPECT_EQ(linha(2025, "CONVENIO", chave).text(0, "EXC_ARQ"), "");
    }
    // The uploads carried the copies' names; the copies are gone, their
    // folders stay.
    const RecordedRequest envio = fake.last("POST", "api/files/arquivos");
    ASSERT_FALSE(envio.parts.empty());
    EXPECT_EQ(envio.parts[0].fileName, "Plano de trabalho.pdf");
    EXPECT_FALSE(QFile::exists(copia("CONVENIO/12-2025/Termo__de_fomento.pdf")));
    EXPECT_TRUE(QDir(copia("CONVENIO/12-2025")).exists());
    EXPECT_TRUE(QDir(copia("CONVENIO/13-2025")).isEmpty());

    // Running the rows again uploads nothing more.
    fake.clearRequests();
    modulo.AbrirDataset(false);
    modulo.AbrirDataset(true);
    marca("CONVENIO", {1, 2});
    EXPECT_TRUE(sincroniza("CONVENIO"));
    EXPECT_EQ(modulo.resumo().aproveitados, 2);
    EXPECT_EQ(fake.count("POST", "api/files/arquivos"), 0u);
}

TEST_F(SincronizacaoTest, TheCopyNames)
{
    struct {
        const char* descricao;
        const char* tipo;
        const char* nome;
    } casos[] = {
        {"Ofício nº 5/2024 & anexo", "PDF", "Oficio_no_5-2024_E_anexo.pdf"},
        {"Ata\\da reunião", ".DOC", "Ata-da_reuniao.doc"},
        {"Preço: R$ 10%", " PDF", "Preco:_R _10 .pdf"},
        {"Édito Ü ª°", "JPG", "Edito_U_ao.jpg"},
        {"Crème brûlée ñ", "png", "Crème_brulee_ñ.png"},
        {"\"Citação\" 'simples' ´`¨^~#", "pdf", " Citacao _ simples _      .pdf"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(NomeArquivoCopia(QString::fromUtf8(c.descricao), QString::fromUtf8(c.tipo)), QString::fromUtf8(c.nome))
            << c.descricao;
    EXPECT_EQ(RemovePontos("a.b..c."), "abc");
}

// Rows of one contract number and description share their copy's name (an
// additive term, say): each row's upload and check use its own document,
// though the next row is read while the one before it finishes.
TEST_F(SincronizacaoTest, RowsWhoseCopiesShareANameEachSendTheirOwnDocument)
{
    const QByteArray a = documento(3000, 'a'), b = documento(2500, 'b'), c = documento(2000, 'c');
    int chave = 0;
    for (const QByteArray& conteudo : {a, b, c}) {
        ++chave;
        insere(2025, "CONTRATO", chave, conteudo, "Extrato", "PDF", "0001/25");
        insere(2024, "CONTRATO", chave, conteudo, "Extrato", "PDF", "0001/25");
    }
    // Row 1 is on the service already: only a check of its bytes clears it.
    const int64_t cad = fake.addCadastro("TRANSP_CONTRATOS", "ORVO", "CONT_TRANSP|1");
    const int64_t pasta = fake.addPasta(cad, "Contrato Dedezireruzev 1", true);
    const int64_t antes = fake.addArquivo(pasta, "Extrato.pdf", a.toStdString());
    exec("UPDATE TRANSP_CONTRATOS SET ID_ANEXOS = ?, ID_FX_PASTA = ?, ID_FX_ARQUIVO = ?, SINC_ARQ = 'S' "
         "WHERE ID_CONTRATO = 1",
         {cad, pasta, antes});
    modulo.AbrirDataset(true);
    marca("CONTRATO", {1, 2, 3});
    modulo.ExcluiAnexos = true;
    EXPECT_TRUE(sincroniza("CONTRATO")) << modulo.MsgErro.toStdString();

    EXPECT_EQ(modulo.resumo().texto(), "Enviados: 2 | Aproveitados: 1 | Ignorados: 0 | Com falha: 0");
    EXPECT_TRUE(modulo.resumo().mantidos.isEmpty()) << modulo.resumo().mantidos.join('\n').toStdString();
    const QByteArray conteudos[] = {a, b, c};
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        const qint64 arquivo = idDe(2025, "CONTRATO", k, "ID_FX_ARQUIVO");
        EXPECT_EQ(fake.conteudo(arquivo), conteudos[k - 1].toStdString());
        EXPECT_TRUE(conteudoDe(2025, "CONTRATO", k).isNull());
        esperaLigada(2024, k);
    }
    EXPECT_EQ(lido(copia("CONTRATOS/0001-25/Extrato.pdf")), QByteArray("<ausente>"));
}

TEST_F(SincronizacaoTest, ARunThatHandlesNothingNeverSaysItSynchronised)
{
    modulo.AbrirDataset(true);
    // An empty list and a list with no mark.
    EXPECT_FALSE(sincroniza("ATOS"));
    EXPECT_EQ(modulo.MsgErro, QString::fromUtf8("Não foi selecionado nenhum anexo de Atos e Publicações para sinconização"));
    insere(2025, "TERCEIROSETOR", 1, documento(500), "Prestação");
    modulo.AbrirDataset(true);
    EXPECT_FALSE(sincroniza("TERCEIROSETOR"));
    EXPECT_EQ(modulo.MsgErro, QString::fromUtf8("Não foi selecionado nenhum anexo do Terceiro Setor para sinconização"));
    EXPECT_EQ(cont.text(), "0 de 1");
    EXPECT_TRUE(fake.requests().empty());

    // After a run that sent a document, a run of damaged rows only is no
    // success, and says what it did.
    marca("TERCEIROSETOR", {1});
    EXPECT_TRUE(sincroniza("TERCEIROSETOR"));
    insere(2025, "TERCEIROSETOR", 2, documento(40), "Vazio");
    modulo.AbrirDataset(true);
    marca("TERCEIROSETOR", {2});
    caixas->limpar();
    EXPECT_FALSE(sincroniza("TERCEIROSETOR"));
    EXPECT_GT(modulo.LIdFluxoArquivo, 0);
    EXPECT_EQ(modulo.MsgErro, QString::fromUtf8("Nenhum anexo foi sincronizado.\r\rEnviados: 0 | Aproveitados: 0 | "
                                                "Ignorados: 1 | Com falha: 0"));
    EXPECT_EQ(textosDasCaixas(), QStringList{QString::fromUtf8("O anexo do terceiro setor: 20, não sera sincronizado, pois "
                                                               "esta corrompido.\rO recomendavel é excluir o registro e "
                                                               "lançar novamente manualmente")});

    // Mark all on the acts tab marks every act; unmark all clears them.
    for (int i = 1; i <= 3; ++i)
        insere(2025, "ATOS", i, documento(300), "Ato");
    modulo.AbrirDataset(true);
    modulo.MarcarTodas("ATOS", "S");
    for (int i = 0; i < modulo.cdsAtos.recordCount(); ++i)
        EXPECT_EQ(modulo.cdsAtos.valueAt(i, modulo.cdsAtos.fieldByName("MARCA_ITEM").index()).toString(), "S");
    modulo.MarcarTodas("ATOS", "N");
    EXPECT_FALSE(sincroniza("ATOS"));
}

// A run that stops at a failing row leaves nothing of a damaged row it
// skipped before, unless copies were asked for; a run that ends well keeps
// the damaged document's copy beside the box that named it.
TEST_F(SincronizacaoTest, ARunThatStopsAtAFailingRowLeavesNothingOfARowItSkipped)
{
    struct {
        const char* nome;
        bool falha, copias, copiaFica;
    } casos[] = {
        {"failing_run", true, false, false},
        {"failing_run_with_copies", true, true, true},
        {"run_that_ends_well", false, false, true},
    };
    int chave = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const int danificada = ++chave, seguinte = ++chave;
        insere(2025, "CONTRATO", danificada, documento(60), "Extrato do contrato", "PDF", codigoDe(danificada));
        insere(2025, "CONTRATO", seguinte, documento(900), "Aditivo", "PDF", codigoDe(seguinte));
        if (c.falha)
            fake.respondOnce("POST", "api/files/arquivos", 500, "application/json", R"({"error":"Fora do ar"})");
        caixas->limpar();
        modulo.AbrirDataset(true);
        marca("CONTRATO", {danificada, seguinte});
        modulo.CopiaAnexo = c.copias;
        EXPECT_EQ(sincroniza("CONTRATO"), !c.falha) << modulo.MsgErro.toStdString();
        EXPECT_EQ(modulo.resumo().ignorados, 1);
        EXPECT_EQ(modulo.resumo().falhas, c.falha ? 1 : 0);
        EXPECT_EQ(textosDasCaixas().size(), 1u); // the damaged row was named
        const QString pasta = QStringLiteral("CONTRATOS/%1/").arg(codigoDe(danificada).replace('/', '-'));
        EXPECT_EQ(lido(copia(pasta + "Extrato_do_contrato.pdf")), c.copiaFica ? documento(60) : QByteArray("<ausente>"));
        EXPECT_EQ(conteudoDe(2025, "CONTRATO", danificada), documento(60));
    }
}

TEST_F(SincronizacaoTest, ADamagedTenderStopsTheRun)
{
    insere(2025, "LICITACAO", 1, documento(100), "Edital", "PDF", "000001/25");
    insere(2025, "LICITACAO", 2, documento(600), "Homologação", "PDF", "000002/25");
    modulo.AbrirDataset(true);
    marca("LICITACAO", {1, 2});
    EXPECT_FALSE(sincroniza("LICITACAO"));
    EXPECT_EQ(modulo.MsgErro, QString::fromUtf8("O anexo a Licitação: 000001/25, não sera sincronizado, pois esta corrompido."
                                                "\rO recomendavel é excluir o registro e lançar novamente\r\r"
                                                "Enviados: 0 | Aproveitados: 0 | Ignorados: 0 | Com falha: 1\r"
                                                "Registro com falha: 000001/25 (chave 1)"));
    EXPECT_TRUE(caixas->chamadas().empty());
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_EQ(idDe(2025, "LICITACAO", 2, "ID_FX_ARQUIVO"), -1);
    EXPECT_EQ(lido(copia("LICITACAO/1/Edital.pdf")), documento(100)); // named by NUMLIC
}

// The clearing compares the content the service gives back with the blob.
// Nothing given back stops the run; another content keeps the blob, names
// the row in the counts and lets the run go on.
TEST_F(SincronizacaoTest, ABlobIsClearedOnlyWhenTheServiceGivesBackItsBytes)
{
    const QByteArray conteudo = documento(1000);
    QByteArray mesmoTamanho = conteudo;
    mesmoTamanho[500] = '#';
    struct {
        const char* nome;
        std::optional<QByteArray> noServico; // none: the file is gone
        bool para;
    } casos[] = {
        {"outro_conteudo_do_mesmo_tamanho", mesmoTamanho, false},
        {"truncado", conteudo.left(600), false},
        {"substituido_por_outro_maior", documento(6765, 'z'), false},
        {"ausente", std::nullopt, true},
    };
    modulo.ExcluiAnexos = true;
    int chave = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const int primeira = ++chave, segunda = ++chave;
        const QString codigo = QStringLiteral("%1/25").arg(primeira, 4, 10, QLatin1Char('0'));
        insere(2025, "CONTRATO", primeira, conteudo, "Contrato", "PDF", codigo);
        insere(2025, "CONTRATO", segunda, documento(700), "Seguinte", "PDF",
               QStringLiteral("%1/25").arg(segunda, 4, 10, QLatin1Char('0')));
        const int64_t cad = fake.addCadastro("TRANSP_CONTRATOS", "ORVO", "CONT_TRANSP|" + std::to_string(primeira));
        const int64_t pasta = fake.addPasta(cad, "Contrato Dedezireruzev " + std::to_string(primeira), true);
        const int64_t noServico = c.noServico ? fake.addArquivo(pasta, "Contrato.pdf", c.noServico->toStdString()) : 424242;
        exec("UPDATE TRANSP_CONTRATOS SET ID_FX_ARQUIVO = ?, SINC_ARQ = 'S' WHERE ID_CONTRATO = ?", {noServico, primeira});
        modulo.AbrirDataset(true);
        marca("CONTRATO", {primeira, segunda});
        const bool sincronizou = sincroniza("CONTRATO");

        EXPECT_EQ(conteudoDe(2025, "CONTRATO", primeira), conteudo);
        EXPECT_EQ(linha(2025, "CONTRATO", primeira).text(0, "EXC_ARQ"), "");
        if (c.para) {
            EXPECT_FALSE(sincronizou);
            EXPECT_EQ(modulo.MsgErro,
                      kFalhaContratos
                          + QString::fromUtf8("O arquivo 424242 não foi confirmado pelo serviço (0 bytes no serviço, 1000 no "
                                              "banco de dados); o anexo foi mantido no banco de dados.\r\rEnviados: 0 | "
                                              "Aproveitados: 0 | Ignorados: 0 | Com falha: 1\rRegistro com falha: %1 "
                                              "(chave %2)")
                                .arg(codigo)
                                .arg(primeira));
            EXPECT_EQ(conteudoDe(2025, "CONTRATO", segunda), documento(700)); // the run stopped before it
            continue;
        }
        EXPECT_TRUE(sincronizou) << modulo.MsgErro.toStdString();
        EXPECT_EQ(modulo.resumo().texto(),
                  QString::fromUtf8("Enviados: 1 | Aproveitados: 0 | Ignorados: 0 | Com falha: 0\rMantidos no banco de "
                                    "dados: 1\r- %1 (chave %2): o arquivo %3 do serviço não é este anexo (%4 bytes no "
                                    "serviço, 1000 no banco de dados); o anexo foi mantido no banco de dados")
                      .arg(codigo)
                      .arg(primeira)
                      .arg(noServico)
                      .arg(c.noServico->size()));
        EXPECT_EQ(fake.conteudo(noServico), c.noServico->toStdString()); // the service's file is left alone
        EXPECT_TRUE(conteudoDe(2025, "CONTRATO", segunda).isNull());     // the next row went on
    }
}

// Another station replaces the row's file while the run looks at the old
// one: the clearing, bound to the file it confirmed, leaves the blob.
TEST_F(SincronizacaoTest, ARowWhoseFileIsReplacedMeanwhileKeepsItsBlob)
{
    const QByteArray conteudo = documento(1200);
    insere(2025, "CONTRATO", 1, conteudo, "Contrato", "PDF", "0001/25");
    const int64_t cad = fake.addCadastro("TRANSP_CONTRATOS", "ORVO", "CONT_TRANSP|1");
    const int64_t pasta = fake.addPasta(cad, "Contrato Dedezireruzev 1", true);
    const int64_t antigo = fake.addArquivo(pasta, "Contrato.pdf", conteudo.toStdString());
    const int64_t novo = fake.addArquivo(pasta, "Contrato novo.pdf", documento(3000, 'n').toStdString());
    exec("UPDATE TRANSP_CONTRATOS SET ID_FX_ARQUIVO = ?, SINC_ARQ = 'S' WHERE ID_CONTRATO = 1", {antigo});
    const QString banco = dataFolder() + "ARQ2025/ORVO2025.FDB";
    fake.runOnce("GET", "api/files/arquivos/" + std::to_string(antigo) + "/download", [&] {
        Connection outra;
        outra.setParam("Database", banco);
        outra.setParam("User_Name", "SYSDBA");
        outra.connect();
        outra.execSql("UPDATE TRANSP_CONTRATOS SET ID_FX_ARQUIVO = ? WHERE ID_CONTRATO = 1", std::vector<fbx::Value>{novo});
        outra.disconnect();
    });
    modulo.AbrirDataset(true);
    marca("CONTRATO", {1});
    modulo.ExcluiAnexos = true;
    EXPECT_FALSE(sincroniza("CONTRATO"));
    EXPECT_TRUE(modulo.MsgErro.contains(QString::fromUtf8("o registro mudou durante a sincronização")))
        << modulo.MsgErro.toStdString();
    EXPECT_EQ(conteudoDe(2025, "CONTRATO", 1), conteudo);
    EXPECT_EQ(linha(2025, "CONTRATO", 1).text(0, "EXC_ARQ"), "");
    EXPECT_EQ(idDe(2025, "CONTRATO", 1, "ID_FX_ARQUIVO"), novo);
}

// An act whose file was replaced on the service keeps the old blob: every
// clearing run names it and goes on, none stops at it. It is counted once,
// as kept, also when it is the only row of the run.
TEST_F(SincronizacaoTest, AnActWhoseFileWasReplacedIsNamedAndSkippedByEveryClearing)
{
    const QByteArray antigo = documento(835, 'a');
    insere(2025, "ATOS", 1, antigo, "Decreto", "PDF", "12/2025");
    insere(2025, "ATOS", 2, documento(900, 'b'), "Portaria", "PDF", "13/2025");
    const int64_t cad = fake.addCadastro("TRANSP_ATOS_PUBLICACOES", "ORVO", "ATOS_TRANSP|1");
    const int64_t pasta = fake.addPasta(cad, "Atos Dedezireruzev 1", true);
    const int64_t publicado = fake.addArquivo(pasta, "Decreto novo.pdf", documento(6765, 'c').toStdString());
    exec("UPDATE TRANSP_ATOS_PUBLICACOES SET ID_ANEXOS = ?, ID_FX_PASTA = ?, ID_FX_ARQUIVO = ?, SINC_ARQ = 'S' "
         "WHERE ID_ATO = 1",
         {cad, pasta, publicado});
    modulo.ExcluiAnexos = true;
    const QString mantido = QString::fromUtf8("\rMantidos no banco de dados: 1\r- 1 (chave 1): o arquivo %1 do serviço não "
                                              "é este anexo (6765 bytes no serviço, 835 no banco de dados); o anexo foi "
                                              "mantido no banco de dados")
                                .arg(publicado);
    // The second run finds the act alone: act 2 was cleared by the first.
    const char* contagens[] = {"Enviados: 1 | Aproveitados: 0 | Ignorados: 0 | Com falha: 0",
                               "Enviados: 0 | Aproveitados: 0 | Ignorados: 0 | Com falha: 0"};
    for (int execucao = 0; execucao < 2; ++execucao) {
        SCOPED_TRACE(execucao);
        modulo.AbrirDataset(true);
        EXPECT_EQ(modulo.cdsAtos.recordCount(), 2 - execucao);
        modulo.MarcarTodas("ATOS", "S");
        EXPECT_TRUE(sincroniza("ATOS")) << modulo.MsgErro.toStdString();
        EXPECT_EQ(modulo.resumo().texto(), QString::fromUtf8(contagens[execucao]) + mantido);
        EXPECT_EQ(conteudoDe(2025, "ATOS", 1), antigo);
        EXPECT_EQ(idDe(2025, "ATOS", 1, "ID_FX_ARQUIVO"), publicado);
        EXPECT_TRUE(conteudoDe(2025, "ATOS", 2).isNull());
    }
    EXPECT_EQ(fake.conteudo(publicado), documento(6765, 'c').toStdString());
}

// An upload that reached the service without its identifier reaching the
// row (the program killed between the two, before or after the folder's
// identifiers were committed) is found by the next run in the row's folder:
// the same content is taken over, another content is left alone and the
// row reported.
TEST_F(SincronizacaoTest, AnUploadLeftOnTheServiceIsTakenOverByTheNextRun)
{
    struct {
        const char* nome;
        bool pastaGravada; // the row holds the folder's identifiers
        bool mesmoConteudo;
    } casos[] = {
        {"pasta_gravada", true, true},
        {"nada_gravado", false, true},
        {"outro_conteudo", true, false},
    };
    modulo.ExcluiAnexos = true;
    int chave = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const int k = ++chave, seguinte = ++chave;
        const QByteArray conteudo = documento(2000, char('a' + k));
        const QString codigo = QStringLiteral("%1/25").arg(k, 4, 10, QLatin1Char('0'));
        insere(2025, "CONTRATO", k, conteudo, "Primeiro", "PDF", codigo);
        insere(2024, "CONTRATO", k, conteudo, "Primeiro", "PDF", codigo);
        insere(2025, "CONTRATO", seguinte, documento(700), "Seguinte", "PDF",
               QStringLiteral("%1/25").arg(seguinte, 4, 10, QLatin1Char('0')));
        const int64_t cad = fake.addCadastro("TRANSP_CONTRATOS", "ORVO", "CONT_TRANSP|" + std::to_string(k));
        const int64_t pasta = fake.addPasta(cad, "Contrato Dedezireruzev " + std::to_string(k), true);
        const std::string noServico = c.mesmoConteudo ? conteudo.toStdString() : documento(2000, '?').toStdString();
        const int64_t deixado = fake.addArquivo(pasta, "Primeiro.pdf", noServico);
        if (c.pastaGravada)
            exec("UPDATE TRANSP_CONTRATOS SET ID_ANEXOS = ?, ID_FX_PASTA = ? WHERE ID_CONTRATO = ?", {cad, pasta, k});
        const size_t arquivosAntes = fake.arquivoIds().size();
        modulo.AbrirDataset(true);
        marca("CONTRATO", {k, seguinte});
        const bool sincronizou = sincroniza("CONTRATO");

        EXPECT_EQ(fake.conteudo(deixado), noServico);
        if (!c.mesmoConteudo) {
            EXPECT_FALSE(sincronizou);
            EXPECT_TRUE(modulo.MsgErro.contains(QString::fromUtf8("a pasta %1 do serviço já tem um arquivo \"Primeiro.pdf\" "
                                                                  "(%2) que não é este anexo; ele não foi substituído nem "
                                                                  "aproveitado")
                                                    .arg(pasta)
                                                    .arg(deixado)))
                << modulo.MsgErro.toStdString();
            EXPECT_TRUE(modulo.MsgErro.endsWith(QStringLiteral("Registro com falha: %1 (chave %2)").arg(codigo).arg(k)))
                << modulo.MsgErro.toStdString();
            EXPECT_EQ(fake.arquivoIds().size(), arquivosAntes);
            EXPECT_EQ(conteudoDe(2025, "CONTRATO", k), conteudo);
            EXPECT_EQ(idDe(2025, "CONTRATO", k, "ID_FX_ARQUIVO"), -1);
            continue;
        }
        EXPECT_TRUE(sincronizou) << modulo.MsgErro.toStdString();
        EXPECT_EQ(modulo.resumo().enviados, 1);     // the next row
        EXPECT_EQ(modulo.resumo().aproveitados, 1); // the one left on the service
        EXPECT_EQ(idDe(2025, "CONTRATO", k, "ID_FX_ARQUIVO"), deixado);
        EXPECT_EQ(idDe(2025, "CONTRATO", k, "ID_FX_PASTA"), pasta);
        EXPECT_EQ(linha(2025, "CONTRATO", k).text(0, "SINC_ARQ"), "S");
        EXPECT_EQ(idDe(2024, "CONTRATO", k, "ID_FX_ARQUIVO"), deixado);
        EXPECT_TRUE(conteudoDe(2025, "CONTRATO", k).isNull()); // its content was compared
        EXPECT_EQ(fake.arquivoIds().size(), arquivosAntes + 1); // only the next row's
    }
}

// A run's new row costs the service three calls: the registration asked
// for by its origin, made with its folder, the upload. A registration whose
// identifiers the row refuses stays on the service, and the next run finds
// it again instead of making another.
TEST_F(SincronizacaoTest, ARunsRegistrationIsMadeOnceAndFoundAgain)
{
    insere(2025, "CONTRATO", 1, documento(900), "Primeiro", "PDF", "0001/25");
    falhaAoAlterar(2025, "TRANSP_CONTRATOS", "NEW.ID_ANEXOS IS DISTINCT FROM OLD.ID_ANEXOS");
    const size_t antes = fake.countCadastros();
    modulo.AbrirDataset(true);
    marca("CONTRATO", {1});
    EXPECT_FALSE(sincroniza("CONTRATO"));
    EXPECT_TRUE(modulo.MsgErro.contains("falha injetada")) << modulo.MsgErro.toStdString();
    EXPECT_EQ(sequencia(), (std::vector<std::string>{"GET api/files/cadastros", "POST api/files/cadastros"}));
    EXPECT_EQ(fake.countCadastros(), antes + 1);
    EXPECT_EQ(idDe(2025, "CONTRATO", 1, "ID_ANEXOS"), -1);

    exec("DROP TRIGGER T_FALHA_1");
    fake.clearRequests();
    modulo.AbrirDataset(true);
    marca("CONTRATO", {1});
    EXPECT_TRUE(sincroniza("CONTRATO")) << modulo.MsgErro.toStdString();
    EXPECT_EQ(fake.countCadastros(), antes + 1);
    const int64_t cad = idDe(2025, "CONTRATO", 1, "ID_ANEXOS");
    EXPECT_EQ(fake.cadastro(cad)["origem_cad"], "CONT_TRANSP|1");
    EXPECT_EQ(sequencia(), (std::vector<std::string>{"GET api/files/cadastros", "GET api/files/cadastros/" +
                                                         std::to_string(cad) + "/pastas",
                                                     "POST api/files/arquivos"}));
}

// The answer to an upload is lost after the service stored the file: the
// same run recognises the file and finishes the row.
TEST_F(SincronizacaoTest, AnUploadWhoseAnswerIsLostIsFinishedInTheSameRun)
{
    const QByteArray conteudo = documento(2500);
    insere(2025, "CONTRATO", 1, conteudo, "Primeiro", "PDF", "0001/25");
    fake.dropAnswerOnce("POST", "api/files/arquivos");
    modulo.AbrirDataset(true);
    marca("CONTRATO", {1});
    modulo.ExcluiAnexos = true;
    EXPECT_TRUE(sincroniza("CONTRATO")) << modulo.MsgErro.toStdString();
    ASSERT_EQ(fake.arquivoIds().size(), 1u);
    const int64_t id = fake.arquivoIds().front();
    EXPECT_EQ(fake.conteudo(id), conteudo.toStdString());
    EXPECT_EQ(idDe(2025, "CONTRATO", 1, "ID_FX_ARQUIVO"), id);
    EXPECT_TRUE(conteudoDe(2025, "CONTRATO", 1).isNull());
}

// Asked to end while a row uploads, the run finishes that row, begins no
// other and shows no box.
TEST_F(SincronizacaoTest, AnEndAskedForDuringARowStopsTheRunAfterIt)
{
    for (int i = 1; i <= 3; ++i)
        for (int y : {2024, 2025})
            insere(y, "CONTRATO", i, documento(600 + i), QStringLiteral("Doc %1").arg(i), "PDF",
                   QStringLiteral("%1/25").arg(i, 4, 10, QLatin1Char('0')));
    insere(2025, "CONTRATO", 4, documento(50), "Danificado", "PDF", "0004/25");
    fake.runOnce("POST", "api/files/arquivos", [this] {
        fake.runOnce("POST", "api/files/arquivos", [] { definirParadaPedida(true); });
    });
    struct Limpa {
        ~Limpa() { definirParadaPedida(false); }
    } limpa;
    modulo.AbrirDataset(true);
    modulo.MarcarTodas("CONTRATOS", "S");
    modulo.ExcluiAnexos = true;
    EXPECT_FALSE(sincroniza("CONTRATO"));
    EXPECT_TRUE(modulo.resumo().interrompida);
    EXPECT_EQ(modulo.MsgErro, QString::fromUtf8("A sincronização foi interrompida pelo encerramento do programa.\r\r"
                                                "Enviados: 2 | Aproveitados: 0 | Ignorados: 0 | Com falha: 0"));
    for (int i : {1, 2}) {
        EXPECT_GT(idDe(2025, "CONTRATO", i, "ID_FX_ARQUIVO"), 0) << i;
        EXPECT_TRUE(conteudoDe(2025, "CONTRATO", i).isNull()) << i;
        EXPECT_EQ(idDe(2024, "CONTRATO", i, "ID_FX_ARQUIVO"), idDe(2025, "CONTRATO", i, "ID_FX_ARQUIVO")) << i;
    }
    EXPECT_EQ(idDe(2025, "CONTRATO", 3, "ID_FX_ARQUIVO"), -1);
    EXPECT_EQ(idDe(2024, "CONTRATO", 3, "ID_FX_ARQUIVO"), -1);
    EXPECT_EQ(conteudoDe(2025, "CONTRATO", 3), documento(603));
    EXPECT_EQ(fake.count("POST", "api/files/arquivos"), 2u);
    EXPECT_TRUE(caixas->chamadas().empty());
    EXPECT_FALSE(d->Conexao.inTransaction());
}

// Asked to end while a row's upload waits for an answer the service holds
// or trickles, the upload ends at once and that row is left as a kill
// would leave it, in the current year and its older one; the rows before
// it stay done and no box comes.
TEST_F(SincronizacaoTest, AnEndThatCutsARowsUploadShortLeavesThatRowAsItWas)
{
    for (const bool gotejada : {false, true}) {
        SCOPED_TRACE(gotejada ? "trickled" : "held");
        const int base = gotejada ? 10 : 0;
        for (int i = base + 1; i <= base + 3; ++i)
            insereNosAnos(i, documento(600 + i), {2024, 2025});
        // The second upload is stored and its answer never comes; the end is
        // asked for as it arrives (what the signal does).
        fake.runOnce("POST", "api/files/arquivos", [this, gotejada] {
            fake.runOnce("POST", "api/files/arquivos", [this, gotejada] {
                if (gotejada)
                    fake.trickleOnce("POST", "api/files/arquivos", 20);
                else
                    fake.holdOnce("POST", "api/files/arquivos");
                definirParadaPedida(true);
                net::stopAllTransfers();
            });
        });
        struct Limpa {
            ~Limpa()
            {
                definirParadaPedida(false);
                net::resumeTransfers();
            }
        } limpa;
        outros.clear();
        modulo.AbrirDataset(true);
        marcaLista({base + 1, base + 2, base + 3});
        modulo.ExcluiAnexos = true;
        EXPECT_FALSE(sincroniza("CONTRATO"));
        EXPECT_TRUE(modulo.resumo().interrompida);
        EXPECT_EQ(modulo.MsgErro, QString::fromUtf8("A sincronização foi interrompida pelo encerramento do programa.\r\r"
                                                    "Enviados: 1 | Aproveitados: 0 | Ignorados: 0 | Com falha: 0"));
        esperaLigada(2024, base + 1);
        EXPECT_TRUE(conteudoDe(2025, "CONTRATO", base + 1).isNull());
        for (int i : {base + 2, base + 3}) {
            for (int y : {2024, 2025})
                for (const char* coluna : {"ID_ANEXOS", "ID_FX_PASTA", "ID_FX_ARQUIVO"})
                    EXPECT_EQ(idDe(y, "CONTRATO", i, coluna), -1) << i << " " << y << " " << coluna;
            EXPECT_EQ(conteudoDe(2025, "CONTRATO", i), documento(600 + i)) << i;
        }
        EXPECT_TRUE(caixas->chamadas().empty());
        EXPECT_FALSE(d->Conexao.inTransaction());
    }
}

// The next year holds identifiers for the row, but did not send its
// document there (SINC_ARQ 'N'): they name another document, so the row
// sends its own and is not linked to the next year's file.
TEST_F(SincronizacaoTest, ANextYearThatDidNotSendItsDocumentLendsNoIdentifiers)
{
    const QByteArray proprio = documento(1300, 'p');
    insereNosAnos(7, proprio, {2025, 2026});
    const int64_t cad = fake.addCadastro("TRANSP_CONTRATOS", "ORVO", "OUTRO|7");
    const int64_t pasta = fake.addPasta(cad, "Outra pasta", true);
    const int64_t outro = fake.addArquivo(pasta, "Outro.pdf", documento(1300, 'o').toStdString());
    ano(2026).execSql("UPDATE TRANSP_CONTRATOS SET ID_ANEXOS = ?, ID_FX_PASTA = ?, ID_FX_ARQUIVO = ?, SINC_ARQ = 'N' "
                      "WHERE ID_CONTRATO = 7",
                      {cad, pasta, outro});
    outros.clear();
    modulo.AbrirDataset(true);
    marcaLista({7});
    EXPECT_TRUE(sincroniza("CONTRATO")) << modulo.MsgErro.toStdString();
    EXPECT_EQ(modulo.resumo().texto(), "Enviados: 1 | Aproveitados: 0 | Ignorados: 0 | Com falha: 0");
    const qint64 arquivo = idDe(2025, "CONTRATO", 7, "ID_FX_ARQUIVO");
    EXPECT_NE(arquivo, outro);
    EXPECT_EQ(fake.conteudo(arquivo), proprio.toStdString());
    EXPECT_NE(idDe(2025, "CONTRATO", 7, "ID_ANEXOS"), cad);
    EXPECT_EQ(fake.count("POST", "api/files/arquivos"), 1u);
    EXPECT_EQ(idDe(2026, "CONTRATO", 7, "ID_FX_ARQUIVO"), outro); // the next year is only read
}

// The kind's first row is on the service without its folder and
// registration, so it links no older year; an older year refused to be made
// ready for it (its table's missing column could not be added). A later row
// of that kind still reaches that year: it links it once the year accepts,
// or names it while it refuses.
class AnoQueRecusouTest : public SincronizacaoTest, public ::testing::WithParamInterface<bool> {
protected:
    bool recusaSempre() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Recusa, AnoQueRecusouTest, ::testing::Values(false, true),
                         [](const auto& i) { return std::string(i.param ? "Always" : "Once"); });

TEST_P(AnoQueRecusouTest, AYearThatRefusedTheFirstRowIsTriedAgainByTheNextRow)
{
    createDatabase(2023);
    const QByteArray primeiro = documento(900, '1'), segundo = documento(800, '2');
    insereNosAnos(1, primeiro, {2023, 2025});
    insereNosAnos(2, segundo, {2023, 2025});
    const int64_t cad = fake.addCadastro("TRANSP_CONTRATOS", "ORVO", "CONT_TRANSP|1");
    const int64_t pasta = fake.addPasta(cad, "Contrato 1", true);
    const int64_t antes = fake.addArquivo(pasta, "Contrato.pdf", primeiro.toStdString());
    exec("UPDATE TRANSP_CONTRATOS SET ID_FX_ARQUIVO = ?, SINC_ARQ = 'S' WHERE ID_CONTRATO = 1", {antes});
    Connection& velho = ano(2023);
    velho.execSql("ALTER TABLE TRANSP_CONTRATOS DROP EXC_ARQ");
    velho.execSql("CREATE EXCEPTION E_RECUSA_DDL 'coluna recusada'");
    velho.execSql("CREATE SEQUENCE G_RECUSA_DDL");
    velho.execSql(QStringLiteral("CREATE TRIGGER T_RECUSA_DDL BEFORE ALTER TABLE AS BEGIN IF (%1) THEN EXCEPTION "
                                 "E_RECUSA_DDL; END")
                      .arg(recusaSempre() ? "1 = 1" : "GEN_ID(G_RECUSA_DDL, 1) = 1"));
    outros.clear();
    modulo.AbrirDataset(true);
    marcaLista({1, 2});
    if (recusaSempre()) {
        EXPECT_FALSE(sincroniza("CONTRATO"));
        EXPECT_TRUE(modulo.MsgErro.contains(QString::fromUtf8("não foram gravados no exercício 2023 (")))
            << modulo.MsgErro.toStdString();
        EXPECT_TRUE(modulo.MsgErro.contains("coluna recusada")) << modulo.MsgErro.toStdString();
        EXPECT_TRUE(modulo.MsgErro.endsWith("Enviados: 0 | Aproveitados: 1 | Ignorados: 0 | Com falha: 1\r"
                                            "Registro com falha: 0002/25 (chave 2)"))
            << modulo.MsgErro.toStdString();
        EXPECT_EQ(conteudoDe(2025, "CONTRATO", 2), segundo);
    } else {
        EXPECT_TRUE(sincroniza("CONTRATO")) << modulo.MsgErro.toStdString();
        EXPECT_EQ(modulo.resumo().texto(), "Enviados: 1 | Aproveitados: 1 | Ignorados: 0 | Com falha: 0");
        esperaLigada(2023, 2);
        EXPECT_EQ(idDe(2023, "CONTRATO", 1, "ID_FX_ARQUIVO"), -1); // it had nothing to give
    }
}

// Each older year that holds a row gets its identifiers from every run
// that handles it, also a row that was on the service before, and also in
// a second run of the same screen (its connections to the years opened
// again).
TEST_F(SincronizacaoTest, EveryOlderYearThatHoldsARowTakesItsIdentifiersRunAfterRun)
{
    createDatabase(2023);
    const std::map<int, std::vector<int>> anosDaLinha{
        {1, {2023, 2024}}, {2, {2023, 2024}}, {3, {2023}}, {4, {2024}}, {5, {2023, 2024}}};
    for (const auto& [chave, anos] : anosDaLinha) {
        const QByteArray conteudo = documento(700 + chave, char('a' + chave));
        insereNosAnos(chave, conteudo, {2025});
        for (int y : anos)
            insereNosAnos(chave, conteudo, {y});
    }
    // Row 5 went to the service before; neither older year knows it.
    const int64_t cad = fake.addCadastro("TRANSP_CONTRATOS", "ORVO", "CONT_TRANSP|5");
    const int64_t pasta = fake.addPasta(cad, "Contrato Dedezireruzev 5", true);
    const int64_t antes = fake.addArquivo(pasta, "Contrato.pdf", documento(705, 'f').toStdString());
    exec("UPDATE TRANSP_CONTRATOS SET ID_ANEXOS = ?, ID_FX_PASTA = ?, ID_FX_ARQUIVO = ?, SINC_ARQ = 'S' "
         "WHERE ID_CONTRATO = 5",
         {cad, pasta, antes});
    outros.clear();
    modulo.ExcluiAnexos = true;
    struct {
        std::vector<int> chaves;
        const char* contagem;
    } execucoes[] = {
        {{1, 3, 5}, "Enviados: 2 | Aproveitados: 1 | Ignorados: 0 | Com falha: 0"},
        {{2, 4}, "Enviados: 2 | Aproveitados: 0 | Ignorados: 0 | Com falha: 0"},
    };
    for (const auto& e : execucoes) {
        SCOPED_TRACE(e.contagem);
        modulo.AbrirDataset(true);
        marcaLista(e.chaves);
        EXPECT_TRUE(sincroniza("CONTRATO")) << modulo.MsgErro.toStdString();
        EXPECT_EQ(modulo.resumo().texto(), e.contagem);
        for (int chave : e.chaves) {
            EXPECT_TRUE(conteudoDe(2025, "CONTRATO", chave).isNull()) << chave;
            for (int y : anosDaLinha.at(chave))
                esperaLigada(y, chave);
        }
    }
    EXPECT_EQ(idDe(2025, "CONTRATO", 5, "ID_FX_ARQUIVO"), antes);
}

// An older year that refuses a row's identifiers stops the run at that
// row, named with the reason; the row keeps its document, and its next run
// links the year.
TEST_F(SincronizacaoTest, AYearThatRefusesTheIdentifiersStopsTheRunAndTheRowsNextRunLinksIt)
{
    createDatabase(2023);
    insereNosAnos(1, documento(900, '1'), {2023, 2024, 2025});
    insereNosAnos(2, documento(800, '2'), {2023, 2024, 2025});
    falhaAoAlterar(2023, "TRANSP_CONTRATOS", "NEW.ID_CONTRATO = 1");
    outros.clear();
    modulo.ExcluiAnexos = true;
    modulo.AbrirDataset(true);
    marcaLista({1, 2});
    EXPECT_FALSE(sincroniza("CONTRATO"));
    const qint64 arquivo = idDe(2025, "CONTRATO", 1, "ID_FX_ARQUIVO");
    EXPECT_TRUE(modulo.MsgErro.startsWith(kFalhaContratos
                                          + QString::fromUtf8("O arquivo %1 do registro 1 está no serviço, mas os "
                                                              "identificadores não foram gravados no exercício 2023 (")
                                                .arg(arquivo)))
        << modulo.MsgErro.toStdString();
    EXPECT_TRUE(modulo.MsgErro.contains("falha injetada")) << modulo.MsgErro.toStdString();
    EXPECT_TRUE(modulo.MsgErro.endsWith("Enviados: 0 | Aproveitados: 0 | Ignorados: 0 | Com falha: 1\r"
                                        "Registro com falha: 0001/25 (chave 1)"))
        << modulo.MsgErro.toStdString();
    EXPECT_EQ(conteudoDe(2025, "CONTRATO", 1), documento(900, '1'));
    EXPECT_EQ(idDe(2023, "CONTRATO", 1, "ID_FX_ARQUIVO"), -1);
    esperaLigada(2024, 1); // every year was tried
    EXPECT_EQ(idDe(2025, "CONTRATO", 2, "ID_FX_ARQUIVO"), -1);

    ano(2023).execSql("DROP TRIGGER T_FALHA_1");
    outros.clear();
    modulo.AbrirDataset(true);
    marcaLista({1, 2});
    EXPECT_TRUE(sincroniza("CONTRATO")) << modulo.MsgErro.toStdString();
    EXPECT_EQ(modulo.resumo().texto(), "Enviados: 1 | Aproveitados: 1 | Ignorados: 0 | Com falha: 0");
    EXPECT_EQ(idDe(2025, "CONTRATO", 1, "ID_FX_ARQUIVO"), arquivo);
    for (int chave : {1, 2}) {
        EXPECT_TRUE(conteudoDe(2025, "CONTRATO", chave).isNull()) << chave;
        for (int y : {2023, 2024})
            esperaLigada(y, chave);
    }
}

// The program killed (SIGKILL) while a row's upload is on its way: every
// row whose identifiers the current year committed has them in each older
// year, also one that has left the list; the row that was cut short is as
// it was, and the next run finishes it. The run goes in a process of its
// own (this test again, up to the run), on this process's databases and
// fake service.
TEST_F(SincronizacaoTest, AfterAKillDuringAnUploadEveryCommittedRowIsLinkedInItsOlderYears)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QByteArray primeiro = documento(3000, 'p'), segundo = documento(2800, 's');
    const QString pid = qEnvironmentVariable("QUORVANE_HOME") + QStringLiteral("/sinc.pid");
    if (!processoFilho()) {
        createDatabase(2023);
        insereNosAnos(901, primeiro, {2023, 2024, 2025});
        insereNosAnos(902, segundo, {2023, 2024, 2025});
        // The second upload has reached the service when the program dies.
        fake.runOnce("POST", "api/files/arquivos", [this, pid] {
            fake.runOnce("POST", "api/files/arquivos", [pid] {
                QFile f(pid);
                if (f.open(QIODevice::ReadOnly))
                    ::kill(pid_t(f.readAll().trimmed().toLongLong()), SIGKILL);
            });
        });
        fechaBases();
        setenv(kCaDoProcessoPai, TestCa::shared().caFile().c_str(), 1);
    }
    EXPECT_EXIT(
        {
            assumeInstalacaoDoPai();
            modulo.AbrirDataset(true);
            marcaLista({901, 902});
            modulo.ExcluiAnexos = true;
            QFile f(pid);
            if (f.open(QIODevice::WriteOnly))
                f.write(QByteArray::number(qint64(::getpid())));
            f.close();
            sincroniza("CONTRATO");
            std::_Exit(3); // not killed: the test fails
        },
        ::testing::KilledBySignal(SIGKILL), "");
    unsetenv(kCaDoProcessoPai);

    conexao.connect();
    EXPECT_GT(idDe(2025, "CONTRATO", 901, "ID_FX_ARQUIVO"), 0);
    EXPECT_EQ(linha(2025, "CONTRATO", 901).text(0, "EXC_ARQ"), "S");
    EXPECT_TRUE(conteudoDe(2025, "CONTRATO", 901).isNull());
    for (int y : {2023, 2024})
        esperaLigada(y, 901);
    for (int y : {2023, 2024, 2025}) {
        EXPECT_EQ(idDe(y, "CONTRATO", 902, "ID_FX_ARQUIVO"), -1) << y;
        EXPECT_EQ(idDe(y, "CONTRATO", 902, "ID_ANEXOS"), -1) << y;
    }
    EXPECT_EQ(conteudoDe(2025, "CONTRATO", 902), segundo);

    // The next run finds the row cut short alone in the list and finishes it.
    outros.clear();
    abreModuloDeDados();
    modulo.AbrirDataset(true);
    EXPECT_EQ(modulo.cdsContrato.recordCount(), 1);
    marcaLista({902});
    modulo.ExcluiAnexos = true;
    EXPECT_TRUE(sincroniza("CONTRATO")) << modulo.MsgErro.toStdString();
    EXPECT_TRUE(conteudoDe(2025, "CONTRATO", 902).isNull());
    EXPECT_EQ(fake.conteudo(idDe(2025, "CONTRATO", 902, "ID_FX_ARQUIVO")), segundo.toStdString());
    for (int chave : {901, 902})
        for (int y : {2023, 2024})
            esperaLigada(y, chave);
}

// Each row starts only its own transaction and its audit entry's on the
// year's database; the run's reads share one (every start moves the
// database's header, which the next commit must write to the disk).
TEST_F(SincronizacaoTest, EachRowStartsOnlyTheTransactionsOfItsWrites)
{
    for (int chave = 1; chave <= 10; ++chave)
        insereNosAnos(chave, documento(600 + chave, char('a' + chave)), {2024, 2025});
    outros.clear();
    modulo.ExcluiAnexos = true;
    const auto iniciadasNaExecucao = [this](const std::vector<int>& chaves) {
        modulo.AbrirDataset(true);
        marcaLista(chaves);
        const qint64 antes = proximaTransacao();
        EXPECT_TRUE(sincroniza("CONTRATO")) << modulo.MsgErro.toStdString();
        return proximaTransacao() - antes;
    };
    const qint64 duas = iniciadasNaExecucao({1, 2});
    const qint64 oito = iniciadasNaExecucao({3, 4, 5, 6, 7, 8, 9, 10});
    // One more allowed in either run: the data module's shared read renewed.
    EXPECT_LE(oito - duas, 6 * 2 + 2) << duas << " for two rows, " << oito << " for eight";
    for (int chave = 1; chave <= 10; ++chave)
        esperaLigada(2024, chave);
}

// A row read while the row before it was finishing fails at its own turn,
// after the row before it is done.
TEST_F(SincronizacaoTest, ARowThatCannotBeCopiedFailsAtItsOwnTurn)
{
    insereNosAnos(1, documento(900, '1'), {2024, 2025});
    insereNosAnos(2, documento(800, '2'), {2024, 2025});
    writeRaw("arquivo no lugar da pasta", home() + "ANEXOS_COPIA/CONTRATOS", "0002-25");
    outros.clear();
    modulo.ExcluiAnexos = true;
    modulo.AbrirDataset(true);
    marcaLista({1, 2});
    EXPECT_FALSE(sincroniza("CONTRATO"));
    EXPECT_TRUE(modulo.MsgErro.startsWith(kFalhaContratos + QString::fromUtf8("Não é possível criar o diretório: ")))
        << modulo.MsgErro.toStdString();
    EXPECT_TRUE(modulo.MsgErro.endsWith("Enviados: 1 | Aproveitados: 0 | Ignorados: 0 | Com falha: 1\r"
                                        "Registro com falha: 0002/25 (chave 2)"))
        << modulo.MsgErro.toStdString();
    EXPECT_TRUE(conteudoDe(2025, "CONTRATO", 1).isNull());
    esperaLigada(2024, 1);
    EXPECT_EQ(conteudoDe(2025, "CONTRATO", 2), documento(800, '2'));
    EXPECT_EQ(fake.count("POST", "api/files/arquivos"), 1u);
}

TEST_F(SincronizacaoTest, TheCopyFolderStaysWhereItBelongs)
{
    // A program folder that cannot hold ANEXOS_COPIA: the user's data folder.
    writeRaw("não é uma pasta", {}, "ANEXOS_COPIA");
    const QString doUsuario = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/ANEXOS_COPIA";
    EXPECT_EQ(PastaAnexosCopia(), doUsuario);
    insere(2025, "ATOS", 7, documento(300), "Decreto", "PDF");
    insere(2025, "CONTRATO", 1, documento(300), "Contrato", "PDF", "..");
    modulo.AbrirDataset(true);
    modulo.CopiaAnexo = true;
    marca("ATOS", {7});
    EXPECT_TRUE(sincroniza("ATOS")) << modulo.MsgErro.toStdString();
    EXPECT_EQ(lido(doUsuario + "/ATOS/7/Decreto.pdf"), documento(300));

    // A key that would lead out of its kind's folder is refused.
    marca("CONTRATO", {1});
    EXPECT_FALSE(sincroniza("CONTRATO"));
    EXPECT_TRUE(modulo.MsgErro.startsWith(kFalhaContratos
                                          + QString::fromUtf8("O caminho da cópia \"%1/CONTRATOS/..\" sai da pasta "
                                                              "ANEXOS_COPIA e foi recusado.")
                                                .arg(doUsuario)))
        << modulo.MsgErro.toStdString();
    EXPECT_FALSE(QFile::exists(doUsuario + "/Contrato.pdf"));
    EXPECT_EQ(conteudoDe(2025, "CONTRATO", 1), documento(300));
}

// ------------------------------------------------------------------ a fault at each step

namespace {

struct Falha {
    const char* nome;
    std::function<void(SincFixture&, FakeQuillbox&)> prepara;
    const char* texto; // in the failure text; nullptr: the run goes on
    bool enviado;      // the failing row's file is on the service afterwards
};

} // namespace

class FalhaNaLinhaTest : public SincronizacaoTest, public ::testing::WithParamInterface<Falha> {
public:
    // Keeps the protected helpers reachable from the cases' set-up.
    using SincFixture::falhaAoAlterar;
    using SincFixture::writeRaw;
    using SincFixture::home;
    using SincFixture::dataFolder;
};

TEST_P(FalhaNaLinhaTest, NoDocumentIsLost)
{
    const Falha& f = GetParam();
    const QByteArray um = documento(3000, '1'), dois = documento(2500, '2');
    insere(2025, "CONTRATO", 1, um, "Primeiro", "PDF", "0001/25");
    insere(2025, "CONTRATO", 2, dois, "Segundo", "PDF", "0002/25");
    insere(2024, "CONTRATO", 1, um, "Primeiro", "PDF", "0001/25");
    insere(2026, "CONTRATO", 1, um, "Primeiro", "PDF", "0001/25");
    outros.clear();
    f.prepara(*this, fake);
    modulo.AbrirDataset(true);
    marca("CONTRATO", {1, 2});
    modulo.ExcluiAnexos = true;
    const bool sincronizou = sincroniza("CONTRATO");

    // Every file on the service is named by its row and holds its content.
    const QByteArray conteudos[] = {um, dois};
    for (int64_t id : fake.arquivoIds()) {
        const ResultSet rs = select("SELECT ID_CONTRATO FROM TRANSP_CONTRATOS WHERE ID_FX_ARQUIVO = ?", {id});
        ASSERT_EQ(rs.rows.size(), 1u) << f.nome << ": file " << id << " is named by no row";
        EXPECT_EQ(fake.conteudo(id), conteudos[rs.rows[0][0].toInt64() - 1].toStdString()) << f.nome;
    }
    if (!f.texto) {
        EXPECT_TRUE(sincronizou) << f.nome << ": " << modulo.MsgErro.toStdString();
        EXPECT_EQ(modulo.resumo().enviados, 2) << f.nome;
        for (int chave : {1, 2})
            EXPECT_TRUE(conteudoDe(2025, "CONTRATO", chave).isNull()) << f.nome;
        return;
    }
    EXPECT_FALSE(sincronizou) << f.nome;
    EXPECT_TRUE(modulo.MsgErro.startsWith(kFalhaContratos)) << f.nome << ": " << modulo.MsgErro.toStdString();
    EXPECT_TRUE(modulo.MsgErro.contains(QString::fromUtf8(f.texto))) << f.nome << ": " << modulo.MsgErro.toStdString();
    EXPECT_TRUE(modulo.MsgErro.endsWith("Enviados: 0 | Aproveitados: 0 | Ignorados: 0 | Com falha: 1\r"
                                        "Registro com falha: 0001/25 (chave 1)"))
        << f.nome << ": " << modulo.MsgErro.toStdString();
    // The failing row keeps its document; the run stopped before the next.
    EXPECT_EQ(conteudoDe(2025, "CONTRATO", 1), um) << f.nome;
    EXPECT_EQ(idDe(2025, "CONTRATO", 1, "ID_FX_ARQUIVO") > 0, f.enviado) << f.nome;
    EXPECT_EQ(linha(2025, "CONTRATO", 1).text(0, "SINC_ARQ") == "S", f.enviado) << f.nome;
    EXPECT_EQ(conteudoDe(2025, "CONTRATO", 2), dois) << f.nome;
    EXPECT_EQ(idDe(2025, "CONTRATO", 2, "ID_FX_ARQUIVO"), -1) << f.nome;
    EXPECT_FALSE(QFile::exists(copia("CONTRATOS/0002-25/Segundo.pdf"))) << f.nome << ": a copy of the row not reached";
}

INSTANTIATE_TEST_SUITE_P(
    Passos, FalhaNaLinhaTest,
    ::testing::Values(
        Falha{"ano_seguinte_ilegivel",
              [](SincFixture& s, FakeQuillbox&) {
                  auto& t = static_cast<FalhaNaLinhaTest&>(s);
                  t.writeRaw("lixo", t.dataFolder() + "ARQ2026", "ORVO2026.FDB");
              },
              nullptr, true},
        Falha{"pasta_da_copia",
              [](SincFixture& s, FakeQuillbox&) {
                  auto& t = static_cast<FalhaNaLinhaTest&>(s);
                  t.writeRaw("arquivo no lugar da pasta", t.home() + "ANEXOS_COPIA/CONTRATOS", "0001-25");
              },
              "Não é possível criar o diretório: ", false},
        // The transport tries a dropped request once more on a fresh
        // connection: both are dropped.
        Falha{"consulta_do_cadastro",
              [](SincFixture&, FakeQuillbox& q) {
                  for (int i = 0; i < 2; ++i)
                      q.dropOnce("GET", "api/files/cadastros");
              },
              "cadastro/processo não foi criado", false},
        Falha{"criacao_do_cadastro",
              [](SincFixture&, FakeQuillbox& q) {
                  q.respondOnce("POST", "api/files/cadastros", 500, "application/json", R"({"error":"Fora do ar"})");
              },
              "cadastro/processo não foi criado", false},
        Falha{"identificadores_da_pasta",
              [](SincFixture& s, FakeQuillbox&) {
                  static_cast<FalhaNaLinhaTest&>(s).falhaAoAlterar(2025, "TRANSP_CONTRATOS",
                                                                   "NEW.ID_ANEXOS IS DISTINCT FROM OLD.ID_ANEXOS");
              },
              "falha injetada", false},
        Falha{"envio_recusado",
              [](SincFixture&, FakeQuillbox& q) {
                  q.respondOnce("POST", "api/files/arquivos", 500, "application/json",
                                R"({"error":"Falha no armazenamento"})");
              },
              "Falha na integração arquivo não foi enviado (Falha no armazenamento)", false},
        Falha{"envio_interrompido",
              [](SincFixture&, FakeQuillbox& q) {
                  for (int i = 0; i < 2; ++i)
                      q.dropOnce("POST", "api/files/arquivos");
              },
              "Falha na integração arquivo não foi enviado", false},
        Falha{"identificador_do_arquivo",
              [](SincFixture& s, FakeQuillbox&) {
                  static_cast<FalhaNaLinhaTest&>(s).falhaAoAlterar(2025, "TRANSP_CONTRATOS",
                                                                   "NEW.ID_FX_ARQUIVO IS DISTINCT FROM OLD.ID_FX_ARQUIVO");
              },
              "o envio foi desfeito", false},
        // The row keeps its identifiers (its file is on the service) and its
        // document; the year is named.
        Falha{"copia_ao_ano_anterior",
              [](SincFixture& s, FakeQuillbox&) {
                  static_cast<FalhaNaLinhaTest&>(s).falhaAoAlterar(2024, "TRANSP_CONTRATOS", "1 = 1");
              },
              "os identificadores não foram gravados no exercício 2024 (", true},
        Falha{"limpeza",
              [](SincFixture& s, FakeQuillbox&) {
                  static_cast<FalhaNaLinhaTest&>(s).falhaAoAlterar(
                      2025, "TRANSP_CONTRATOS", "NEW.ARQUIVO IS NULL AND OLD.ARQUIVO IS NOT NULL");
              },
              "falha injetada", true}),
    [](const ::testing::TestParamInfo<Falha>& i) { return std::string(i.param.nome); });

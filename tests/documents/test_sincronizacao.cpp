// The synchronisation run: the marked rows of a list go to the service,
// take over the next year's identifiers or are skipped when damaged; the
// copies and the clearing; and a fault at each step of a row, after which
// no document is lost and nothing on the service is left unnamed.
#include "SincFixture.h"

#include <QLabel>
#include <QProgressBar>
#include <QStandardPaths>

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

TEST_F(SincronizacaoTest, ABlobIsNotClearedWhenTheServiceDoesNotGiveItBack)
{
    const QByteArray conteudo = documento(1000);
    insere(2025, "CONTRATO", 1, conteudo, "Contrato", "PDF", "0001/25");
    insere(2025, "CONTRATO", 2, conteudo, "Outro", "PDF", "0002/25");
    const int64_t cad = fake.addCadastro("TRANSP_CONTRATOS", "ORVO", "CONT_TRANSP|1");
    const int64_t pasta = fake.addPasta(cad, "Contrato Dedezireruzev 1", true);
    const int64_t truncado = fake.addArquivo(pasta, "Contrato.pdf", conteudo.left(600).toStdString());
    exec("UPDATE TRANSP_CONTRATOS SET ID_FX_ARQUIVO = ?, SINC_ARQ = 'S' WHERE ID_CONTRATO = 1", {truncado});
    exec("UPDATE TRANSP_CONTRATOS SET ID_FX_ARQUIVO = 424242, SINC_ARQ = 'S' WHERE ID_CONTRATO = 2"); // gone
    modulo.ExcluiAnexos = true;
    struct {
        int chave;
        qint64 arquivo, noServico;
    } casos[] = {{1, truncado, 600}, {2, 424242, 0}};
    for (const auto& c : casos) {
        modulo.AbrirDataset(true);
        marca("CONTRATO", {c.chave});
        EXPECT_FALSE(sincroniza("CONTRATO")) << c.chave;
        EXPECT_EQ(modulo.MsgErro,
                  kFalhaContratos
                      + QString::fromUtf8("O arquivo %1 não foi confirmado pelo serviço (%2 bytes no serviço, 1000 no "
                                          "banco de dados); o anexo foi mantido no banco de dados.\r\rEnviados: 0 | "
                                          "Aproveitados: 0 | Ignorados: 0 | Com falha: 1\rRegistro com falha: 000%3/25 "
                                          "(chave %3)")
                            .arg(c.arquivo)
                            .arg(c.noServico)
                            .arg(c.chave));
        EXPECT_EQ(conteudoDe(2025, "CONTRATO", c.chave), conteudo) << c.chave;
        EXPECT_EQ(linha(2025, "CONTRATO", c.chave).text(0, "EXC_ARQ"), "") << c.chave;
    }
    EXPECT_EQ(fake.count("POST", "api/files/arquivos"), 0u);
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
        Falha{"copia_ao_ano_anterior",
              [](SincFixture& s, FakeQuillbox&) {
                  static_cast<FalhaNaLinhaTest&>(s).falhaAoAlterar(2024, "TRANSP_CONTRATOS", "1 = 1");
              },
              nullptr, true},
        Falha{"limpeza",
              [](SincFixture& s, FakeQuillbox&) {
                  static_cast<FalhaNaLinhaTest&>(s).falhaAoAlterar(
                      2025, "TRANSP_CONTRATOS", "NEW.ARQUIVO IS NULL AND OLD.ARQUIVO IS NOT NULL");
              },
              "falha injetada", true}),
    [](const ::testing::TestParamInfo<Falha>& i) { return std::string(i.param.nome); });

#include "documents/SincAnexos.h"

#include "data/EventosPendentes.h"
#include "data/IniFile.h"
#include "data/TrataErros.h"
#include "documents/QuillboxConfig.h"
#include "documents/QuillboxError.h"
#include "toolkit/Mensagem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QStandardPaths>
#include <QUuid>

#include <stdexcept>

namespace orvo {

namespace {

const QString kSim = QStringLiteral("S");
const QString kAtos = QStringLiteral("ATOS");
const QString kCopia = QStringLiteral("ANEXOS_COPIA");
const QString kSemCadastro = QStringLiteral(
    "Falha na integração, cadastro/processo não foi criado. Verifique se as DLLs do SSL estão atualizadas");
const QString kSemPasta = QStringLiteral(
    "Falha na integração, pasta virtual não foi criada. Verifique se as DLLs do SSL estão atualizadas");
const QString kNaoEnviado = QStringLiteral("Falha na integração arquivo não foi enviado");
const QString kConselho = QStringLiteral("O recomendavel é excluir o registro e lançar novamente");
const QString kConselhoManual = QStringLiteral("O recomendavel é excluir o registro e lançar novamente manualmente");

// The service refuses a name already present in the folder; the same
// description is sent again, so the repetition is bounded.
constexpr int kTentativasEnvio = 3;
// A document of this size or less is damaged and never uploaded or cleared.
constexpr qint64 kTamanhoDanificado = 100;

// The attachment columns the module writes in another year's table:
// "0" for BIGINT, else the VARCHAR length.
const std::pair<const char*, const char*> kColunasAnexo[] = {
    {"ID_FX_PASTA", "0"}, {"ID_ANEXOS", "0"}, {"ID_FX_ARQUIVO", "0"}, {"SINC_ARQ", "1"}, {"EXC_ARQ", "1"}};

std::vector<TipoAnexo> montaTipos()
{
    auto falha = [](const char* quais) {
        return QStringLiteral("Ocorreu algum erro ao sincronizar os anexos %1, entre em contato com o suporte técnico!!\rErro:")
            .arg(QString::fromUtf8(quais));
    };
    std::vector<TipoAnexo> v(5);
    v[0] = {QStringLiteral("CONTRATO"), QStringLiteral("TRANSP_CONTRATOS"), QStringLiteral("ID_CONTRATO"),
            QStringLiteral("Contrato "), QStringLiteral("Transp Contrato Nº %1"), QStringLiteral("CONT_TRANSP|"),
            QStringLiteral("CONTRATOS"), QStringLiteral("CODIGO"), QStringLiteral("CONTRATOS"), QStringLiteral("CODIGO"),
            QStringLiteral("Sincronizando Anexos dos Contratos"),
            QStringLiteral("Não foi selecionado nenhum anexo Contrato para sinconização"), falha("dos Contratos"),
            QStringLiteral("O anexo do Contrato: "), QStringLiteral("CODIGO"), kConselho, false};
    v[1] = {QStringLiteral("LICITACAO"), QStringLiteral("TRANSP_LICITACOES"), QStringLiteral("ID_LICITACAO"),
            QStringLiteral("Licitacao "), QStringLiteral("Transp Licitação Nº %1"), QStringLiteral("LIC_TRANSP|"),
            QStringLiteral("LICITACAO"), QStringLiteral("PROCLIC"), QStringLiteral("LICITACAO"), QStringLiteral("NUMLIC"),
            QStringLiteral("Sincronizando Anexos das Licitações"),
            QStringLiteral("Não foi selecionado nenhum anexo de Licitação para sinconização"), falha("das Licitações"),
            QStringLiteral("O anexo a Licitação: "), QStringLiteral("PROCLIC"), kConselho, true};
    v[2] = {QStringLiteral("CONVENIO"), QStringLiteral("TRANSP_CONVENIOS"), QStringLiteral("ID_CONVENIO"),
            QStringLiteral("Convenio "), QStringLiteral("Transp Convenio Nº %1"), QStringLiteral("CONV_TRANSP|"),
            QStringLiteral("CONVENIO"), QStringLiteral("NUMCONV"), QStringLiteral("CONVENIO"), QStringLiteral("NUMCONV"),
            QStringLiteral("Sincronizando Anexos dos Repasses e Transferencias"),
            QStringLiteral("Não foi selecionado nenhum anexo de Convenio para sinconização"), falha("dos Convenios"),
            QStringLiteral("O anexo do Convenio: "), QStringLiteral("NUMCONV"), kConselhoManual, false};
    v[3] = {QStringLiteral("TERCEIROSETOR"), QStringLiteral("TRANSP_TERCEIROSETOR"), QStringLiteral("ID_TERCEIROSETOR"),
            QStringLiteral("Terceiro Setor "), QStringLiteral("Transp Terceiro Setor Nº %1"),
            QStringLiteral("TER_SETOR_TRANSP|"), QStringLiteral("TERCEIROSETOR"), QStringLiteral("PKEMP"),
            QStringLiteral("TERCEIROSETOR"), QStringLiteral("PKEMP"), QStringLiteral("Sincronizando Anexos do Terceiro Setor"),
            QStringLiteral("Não foi selecionado nenhum anexo do Terceiro Setor para sinconização"),
            falha("do Terceiro Setor"), QStringLiteral("O anexo do terceiro setor: "), QStringLiteral("PKEMP"),
            kConselhoManual, false};
    v[4] = {kAtos, QStringLiteral("TRANSP_ATOS_PUBLICACOES"), QStringLiteral("ID_ATO"), QStringLiteral("Atos "),
            QStringLiteral("Transp Atos Nº %1"), QStringLiteral("ATOS_TRANSP|"), kAtos, QStringLiteral("ID_ATO"), kAtos,
            QStringLiteral("ID_ATO"), QStringLiteral("Sincronizando Anexos do Atos e Publicações"),
            QStringLiteral("Não foi selecionado nenhum anexo de Atos e Publicações para sinconização"),
            falha("dos Atos e Publicações"), QStringLiteral("O anexo do Ato ID: "), QStringLiteral("ID_ATO"),
            kConselhoManual, false};
    return v;
}

// The listing statements, in the order the lists open.
const char* const kListas[] = {
    "SELECT CAST('N' AS VARCHAR(1)) AS MARCA_ITEM, ID_CONTRATO, CODIGO, PROCLIC, ARQUIVO_DESCRICAO, "
    "PK_TRANSP_CONTRATOS, DB, ID_ANEXOS, ID_FX_ARQUIVO, ID_FX_PASTA , ARQUIVO_TIPO, EXC_ARQ, COALESCE(SINC_ARQ,'N') "
    "AS SINC_ARQ FROM TRANSP_CONTRATOS WHERE ARQUIVO IS NOT null AND EXC_ARQ is null AND ARQUIVO_TIPO NOT IN ('LNK', "
    "'EXE', 'LOG') ORDER BY 3",
    "SELECT CAST('N' AS VARCHAR(1)) AS MARCA_ITEM, ID_LICITACAO, PROCLIC, EXERCICIO, NUMLIC, NLICITACAO, "
    "ARQUIVO_DESCRICAO, PK_TRANSP_LICITACOES, DB, ID_ANEXOS, ID_FX_ARQUIVO, ID_FX_PASTA , ARQUIVO_TIPO, EXC_ARQ, "
    "COALESCE(SINC_ARQ,'N') AS SINC_ARQ FROM TRANSP_LICITACOES WHERE ARQUIVO IS NOT null AND EXC_ARQ is null AND "
    "ARQUIVO_TIPO NOT IN ('LNK', 'EXE', 'LOG') ORDER BY 3",
    "SELECT CAST('N' AS VARCHAR(1)) AS MARCA_ITEM, ID_CONVENIO, NUMCONV, EXERCICIO, PROCESSO, ARQUIVO_DESCRICAO, "
    "PK_TRANSP_CONVENIOS, DB, ID_ANEXOS, ID_FX_ARQUIVO, ID_FX_PASTA , ARQUIVO_TIPO, EXC_ARQ, COALESCE(SINC_ARQ,'N') "
    "AS SINC_ARQ FROM TRANSP_CONVENIOS WHERE ARQUIVO IS NOT null AND EXC_ARQ is null AND ARQUIVO_TIPO NOT IN ('LNK', "
    "'EXE', 'LOG') ORDER BY 3",
    "SELECT CAST('N' AS VARCHAR(1)) AS MARCA_ITEM, ID_TERCEIROSETOR, PKEMP, EXERCICIO, NUMSUB, ARQUIVO_DESCRICAO, "
    "PK_TRANSP_TERCEIROSETOR, DB, ID_ANEXOS, ID_FX_ARQUIVO, ID_FX_PASTA , ARQUIVO_TIPO, EXC_ARQ, "
    "COALESCE(SINC_ARQ,'N') AS SINC_ARQ FROM TRANSP_TERCEIROSETOR WHERE ARQUIVO IS NOT NULL AND ARQUIVO_TIPO NOT IN "
    "('LNK', 'EXE', 'LOG') AND EXC_ARQ is null",
    "SELECT CAST('N' AS VARCHAR(1)) AS MARCA_ITEM, ID_ATO, TIPO, NUMERO, DATA_PUBLICACAO, ARQUIVO_DESCRICAO, "
    "ID_ANEXOS, ID_FX_ARQUIVO, ID_FX_PASTA , ARQUIVO_TIPO, EXC_ARQ, COALESCE(SINC_ARQ,'N') AS SINC_ARQ FROM "
    "TRANSP_ATOS_PUBLICACOES WHERE ARQUIVO IS NOT NULL AND ARQUIVO_TIPO NOT IN ('LNK', 'EXE', 'LOG') AND EXC_ARQ is "
    "null",
};

QString textoDe(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

fbx::Value id64(qint64 v)
{
    return fbx::Value(int64_t(v));
}

fbx::Value idOuNulo(const std::optional<qint64>& v)
{
    return v ? id64(*v) : fbx::Value();
}

std::optional<qint64> idDe(const fbx::Value& v)
{
    if (v.isNull())
        return std::nullopt;
    return qint64(v.toInt64());
}

// A damaged tender stops the run with its own text.
class ParadaDanificado : public std::runtime_error {
public:
    explicit ParadaDanificado(const QString& texto) : std::runtime_error(texto.toStdString()) {}
};

// The saved copy goes away with the row's work, unless it is to be kept.
class CopiaTemporaria {
public:
    CopiaTemporaria(QString caminho, bool manter) : caminho_(std::move(caminho)), manter_(manter) {}
    ~CopiaTemporaria()
    {
        if (!manter_ && !caminho_.isEmpty())
            QFile::remove(caminho_);
    }
    CopiaTemporaria(const CopiaTemporaria&) = delete;
    CopiaTemporaria& operator=(const CopiaTemporaria&) = delete;

private:
    QString caminho_;
    bool manter_;
};

// The error text of the service names a file already present in the folder.
bool conflitoDeNome(const QString& erro)
{
    const QString e = erro.toLower();
    return e.contains(QStringLiteral("diretório")) && e.contains(QStringLiteral("contém"))
        && e.contains(QStringLiteral("arquivo"));
}

QString guidSemChaves()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool pastaGravavel(const QString& pasta)
{
    const QFileInfo info(pasta);
    if (info.exists())
        return info.isDir() && info.isWritable();
    const QFileInfo pai(info.absolutePath());
    return pai.isDir() && pai.isWritable();
}

// A path built from a row's texts must stay where it was meant to be.
void exigeDentro(const QString& base, const QString& caminho, bool podeSerABase)
{
    const QString b = QDir::cleanPath(base);
    const QString c = QDir::cleanPath(caminho);
    if ((podeSerABase && c == b) || c.startsWith(b + QLatin1Char('/')))
        return;
    throw std::runtime_error(QStringLiteral("O caminho da cópia \"%1\" sai da pasta %2 e foi recusado.")
                                 .arg(QDir::toNativeSeparators(caminho), kCopia)
                                 .toStdString());
}

int anoDasConfiguracoes()
{
    const IniFile ini(CaminhoOrvoIni());
    bool ok = false;
    const int ano = ini.readString(QStringLiteral("ORVO"), QStringLiteral("Ano")).trimmed().toInt(&ok);
    if (!ok)
        throw CaminhoError("O exercício (Ano) do arquivo ORVO.INI não é um número.");
    return ano;
}

} // namespace

// ------------------------------------------------------------------ kinds

QString TipoAnexo::textoDanificado(const QString& valor) const
{
    return inicioDanificado + valor + QStringLiteral(", não sera sincronizado, pois esta corrompido.") + QLatin1Char('\r')
        + conselho;
}

const std::vector<TipoAnexo>& tiposAnexo()
{
    static const std::vector<TipoAnexo> tipos = montaTipos();
    return tipos;
}

const TipoAnexo* tipoAnexo(const QString& anexoOuLista)
{
    for (const TipoAnexo& t : tiposAnexo())
        if (t.anexo == anexoOuLista || t.lista == anexoOuLista)
            return &t;
    return nullptr;
}

// ------------------------------------------------------------------ files

QString ContentTypeDoArquivo(const QString& caminho)
{
    static const std::pair<const char*, const char*> tipos[] = {
        {"DOC", "application/msword"},
        {"DOCX", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"RTF", "application/rtf"},
        {"XML", "application/xml"},
        {"XLSX", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"XLS", "application/vnd.ms-excel"},
        {"7Z", "application/x-7z-compressed"},
        {"RAR", "application/vnd.rar"},
        {"ZIP", "application/zip"},
        {"PPT", "application/vnd.ms-powerpoint"},
        {"PPTX", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"JPG", "image/jpeg"},
        {"JPEG", "image/jpeg"},
        {"PNG", "image/png"},
        {"DWG", "application/acad"},
    };
    const QString nome = QFileInfo(caminho).fileName();
    const int ponto = nome.lastIndexOf(QLatin1Char('.'));
    const QString tipo = ponto < 0 ? QString() : nome.mid(ponto + 1).left(4).toUpper();
    for (const auto& [extensao, conteudo] : tipos)
        if (tipo == QLatin1String(extensao))
            return QString::fromLatin1(conteudo);
    return QStringLiteral("application/pdf");
}

QString RemovePontos(const QString& texto)
{
    return QString(texto).remove(QLatin1Char('.'));
}

QString RemoveAcentos(const QString& texto)
{
    // Each character of a source text becomes the character beside it.
    static const std::pair<const char*, char> trocas[] = {
        {"*?!@", ' '}, {"&", 'E'},  {"àâãá", 'a'}, {"êé", 'e'}, {"ôõó", 'o'}, {"ûúü", 'u'}, {"í", 'i'},
        {"ç", 'c'},    {"ÀÂÃÁ", 'A'}, {"ÊÉ", 'E'}, {"ÔÕÓ", 'O'}, {"ÛÚÜ", 'U'}, {"Í", 'I'}, {"Ç", 'C'},
        {"º°", 'o'},   {"ª", 'a'},  {"#$%´`¨^~\"'", ' '},
    };
    QString out = texto;
    for (QChar& c : out)
        for (const auto& [origem, destino] : trocas)
            if (QString::fromUtf8(origem).contains(c)) {
                c = QLatin1Char(destino);
                break;
            }
    return out;
}

QString NomeArquivoCopia(const QString& descricao, const QString& tipo)
{
    QString nome = RemoveAcentos(QString(descricao).replace(QLatin1Char(' '), QLatin1Char('_')));
    nome.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char('\\'), QLatin1Char('-'));
    return nome + QLatin1Char('.') + RemovePontos(tipo).trimmed().toLower();
}

QString PastaAnexosCopia()
{
    const QString noPrograma = PastaDoExecutavel() + kCopia;
    if (pastaGravavel(noPrograma))
        return noPrograma;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(kCopia);
}

QString CaminhoBaseExercicio(int ano)
{
    const int antes = anoDasConfiguracoes() - ano;
    return CaminhoPorTipo(QStringLiteral("BA") + QString::number(antes)) + QStringLiteral("ORVO") + QString::number(ano)
        + QStringLiteral(".FDB");
}

QString ResumoSincronizacao::texto() const
{
    QString t = QStringLiteral("Enviados: %1 | Aproveitados: %2 | Ignorados: %3 | Com falha: %4")
                    .arg(enviados)
                    .arg(aproveitados)
                    .arg(ignorados)
                    .arg(falhas);
    if (!registroComFalha.isEmpty())
        t += QStringLiteral("\rRegistro com falha: ") + registroComFalha;
    return t;
}

// ------------------------------------------------------------------ module

TdmSincAnexos::TdmSincAnexos(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("dmSincAnexos"));
    ligaCadeia(sqlContrato, dspContrato, cdsContrato, QStringLiteral("Contrato"));
    ligaCadeia(sqlLicitacao, dspLicitacao, cdsLicitacao, QStringLiteral("Licitacao"));
    ligaCadeia(sqlConvenio, dspConvenio, cdsConvenio, QStringLiteral("Convenio"));
    ligaCadeia(sqlTerceiroSetor, dspTerceiroSetor, cdsTerceiroSetor, QStringLiteral("TerceiroSetor"));
    ligaCadeia(sqlAtos, dspAtos, cdsAtos, QStringLiteral("Atos"));
    ligaCadeia(sqlAuxGravacao, dspAuxGravacao, cdsAuxGravacao, QStringLiteral("AuxGravacao"));
}

TdmSincAnexos::~TdmSincAnexos() = default;

void TdmSincAnexos::ligaCadeia(Query& sql, Provider& dsp, ClientDataSet& cds, const QString& nome)
{
    sql.setObjectName(QStringLiteral("sql") + nome);
    dsp.setObjectName(QStringLiteral("dsp") + nome);
    cds.setObjectName(QStringLiteral("cds") + nome);
    dsp.dataSet = &sql;
    dsp.updateMode = Provider::UpdateMode::WhereKeyOnly;
    cds.provider = &dsp;
}

Tdm& TdmSincAnexos::dados() const
{
    Tdm* d = dm();
    if (!d)
        throw std::runtime_error("O módulo de dados não foi criado.");
    return *d;
}

TFluxoOrvo& TdmSincAnexos::fluxo() const
{
    if (!dados().FluxoOrvo)
        throw QuillboxError(QStringLiteral("A integração com a API de anexos não está disponível nesta estação."));
    return *dados().FluxoOrvo;
}

TCadCli* TdmSincAnexos::_CadCli() const
{
    return dados().cadcli();
}

int TdmSincAnexos::exercicioAtual() const
{
    TCadCli* c = _CadCli();
    return c ? c->Exercicio().trimmed().toInt() : 0;
}

ClientDataSet* TdmSincAnexos::lista(const QString& anexoOuLista)
{
    const TipoAnexo* t = tipoAnexo(anexoOuLista);
    if (!t)
        return nullptr;
    ClientDataSet* listas[] = {&cdsContrato, &cdsLicitacao, &cdsConvenio, &cdsTerceiroSetor, &cdsAtos};
    return listas[t - tiposAnexo().data()];
}

// The work row: the document columns of one record, its content left in
// the database (it is streamed when it is saved).
void TdmSincAnexos::carregaLinha(const TipoAnexo& t, qint64 chave)
{
    QStringList colunas{t.chave, QStringLiteral("ID_ANEXOS"), QStringLiteral("ID_FX_PASTA"),
                        QStringLiteral("ID_FX_ARQUIVO"), QStringLiteral("SINC_ARQ"), QStringLiteral("EXC_ARQ"),
                        QStringLiteral("ARQUIVO_DESCRICAO"), QStringLiteral("ARQUIVO_TIPO")};
    for (const QString& c : {t.campoProgresso, t.campoCopia, t.campoDanificado})
        if (!colunas.contains(c))
            colunas << c;
    sqlAuxGravacao.connection = &dados().Conexao;
    cdsAuxGravacao.setCommandText(QStringLiteral("Select %1 from %2 where %3 = :ID")
                                      .arg(colunas.join(QStringLiteral(", ")), t.tabela, t.chave));
    cdsAuxGravacao.paramByName(QStringLiteral("ID")).setValue(chave);
    cdsAuxGravacao.open();
}

bool TdmSincAnexos::linhaCarregada() const
{
    return cdsAuxGravacao.active() && !cdsAuxGravacao.isEmpty();
}

IdsAnexo TdmSincAnexos::idsDaLinha() const
{
    IdsAnexo ids;
    if (!linhaCarregada())
        return ids;
    auto le = [this](const char* campo) -> std::optional<qint64> {
        const Field& f = cdsAuxGravacao.fieldByName(QString::fromLatin1(campo));
        return f.isNull() ? std::nullopt : std::optional<qint64>(f.asLargeInt());
    };
    ids.pasta = le("ID_FX_PASTA");
    ids.cadastro = le("ID_ANEXOS");
    ids.arquivo = le("ID_FX_ARQUIVO");
    return ids;
}

// The row's key as text; empty when the row is not in its table.
QString TdmSincAnexos::chaveDaLinha()
{
    return linhaCarregada() ? cdsAuxGravacao.field(0).asString().trimmed() : QString();
}

// Staging: the API address names it. Read once per run, else per call.
bool TdmSincAnexos::homologacao()
{
    if (emExecucao_ && homologacao_)
        return *homologacao_;
    const bool h = fluxo().ConfUrlAPI().toLower().contains(QStringLiteral("homologacao"));
    if (emExecucao_)
        homologacao_ = h;
    return h;
}

// ------------------------------------------------------------------ one document

int TdmSincAnexos::HabilitaDocumento(qint64& vIdFluxoArquivoOutput, const QString& vCaminhoPdf, const QString& vAnexo,
                                     qint64 vID, bool vDireto)
{
    Exercicio = 2000;
    vIdFluxoArquivoOutput = 0;
    const TipoAnexo* t = tipoAnexo(vAnexo);
    if (!t || t->anexo != vAnexo)
        throw std::runtime_error(QStringLiteral("Tipo de anexo desconhecido: \"%1\".").arg(vAnexo).toStdString());
    if (vDireto)
        carregaLinha(*t, vID);
    // Acts upload before their row exists; any other record must be there,
    // or the file would belong to nothing.
    if (!linhaCarregada() && t->anexo != kAtos)
        throw std::runtime_error(
            QStringLiteral("O registro %1 de %2 não foi encontrado.").arg(vID).arg(t->tabela).toStdString());
    const qint64 chave = linhaCarregada() ? cdsAuxGravacao.field(0).asLargeInt() : vID;

    const RecordCadPasta r = ObterPastaRegistro(*t);
    const QString causa = causa_.isEmpty() ? QString() : QStringLiteral(" (") + causa_ + QLatin1Char(')');
    if (r.IdCad < 1)
        throw QuillboxError(kSemCadastro + causa);
    if (r.IdPasta < 1)
        throw QuillboxError(kSemPasta + causa);

    const qint64 id = enviaArquivo(vCaminhoPdf, *t, r.IdPasta, linhaCarregada() ? chave : 0);
    gravaArquivo(*t, id, chave, vDireto);
    if (!vDireto) {
        const int atual = exercicioAtual();
        for (Exercicio = 2000; Exercicio < atual; ++Exercicio)
            PropagarIdsExercicio(Exercicio, r.IdPasta, r.IdCad, id, chave, *t);
    }
    vID_FX_ARQUIVO = id;
    vIdFluxoArquivoOutput = id;
    return 0;
}

RecordCadPasta TdmSincAnexos::ObterPastaRegistro(const TipoAnexo& t)
{
    causa_.clear();
    RecordCadPasta r;
    const IdsAnexo ids = idsDaLinha();
    try {
        if (ids.cadastro && ids.pasta) {
            r.IdCad = *ids.cadastro;
            r.IdPasta = *ids.pasta;
        } else {
            QString chave = chaveDaLinha();
            if (chave.isEmpty() && t.anexo == kAtos)
                chave = FAtoDesc;
            QString pasta = t.pasta + QStringLiteral("Dedezireruzev ") + chave;
            if (homologacao()) {
                chave = guidSemChaves();
                pasta = t.pasta + chave;
            }
            const QString origem = t.origem + chave;
            auto dados = std::make_unique<TQuillboxFilesPasta>();
            dados->Descricao = pasta;
            dados->Cadastro = ids.cadastro.value_or(-1);
            const bool novo = !ids.cadastro;
            // A registration the service already held (another year's row of
            // the same record) is never deleted here.
            const bool existia = novo && cadastroExiste(origem, t.tabela);
            r = fluxo().CriarPastaVirtualAnexos(std::move(dados), origem, t.tabela, false, QString());
            if (r.IdPasta > 0 && r.IdCad > 0) {
                try {
                    gravaPastaRegistro(t, r, linhaCarregada() ? cdsAuxGravacao.field(0).asLargeInt() : 0);
                } catch (const std::exception& e) {
                    // Not stored: the identifiers are not handed on as if they were.
                    causa_ = textoDe(e);
                    if (novo && !existia) {
                        try {
                            fluxo().ExcluirPastaVirtualAnexos(QString::number(r.IdCad), QStringLiteral("C"));
                        } catch (const std::exception& e2) {
                            causa_ += QStringLiteral("; o cadastro %1 não pôde ser excluído do serviço: %2")
                                          .arg(r.IdCad)
                                          .arg(textoDe(e2));
                        }
                    }
                    return RecordCadPasta{};
                }
            }
        }
    } catch (const std::exception& e) {
        causa_ = textoDe(e);
        return RecordCadPasta{};
    }
    vID_FX_PASTA = r.IdPasta;
    vID_ANEXOS = r.IdCad;
    return r;
}

bool TdmSincAnexos::cadastroExiste(const QString& origem, const QString& tabela)
{
    auto consulta = std::make_unique<TQuillboxFilesCadastro>();
    consulta->Origem = origem;
    consulta->Tabela = tabela;
    consulta->Sistema = QStringLiteral("ORVO");
    return TQuillboxFiles::New()->ConsultarCadastro(std::move(consulta)) > 0;
}

// The statement and its audit entry hold together: an entry that cannot be
// written leaves the row as it was.
void TdmSincAnexos::gravaPastaRegistro(const TipoAnexo& t, const RecordCadPasta& r, qint64 chave)
{
    const QString sql = QStringLiteral("update %1 set ID_FX_PASTA = ?, ID_ANEXOS = ? where %2 = ?").arg(t.tabela, t.chave);
    const QString log = QStringLiteral("update %1 set ID_FX_PASTA = %2, ID_ANEXOS = %3 where %4 = %5")
                            .arg(t.tabela)
                            .arg(r.IdPasta)
                            .arg(r.IdCad)
                            .arg(t.chave)
                            .arg(chave);
    dados().Conexao.withTransaction([&](fbx::Transaction& tx) {
        tx.execute(sql.toStdString(), {id64(r.IdPasta), id64(r.IdCad), id64(chave)});
        dados().QUORVANE_Log_SQL(vUsuarioNome, log, TAcao::acSQL);
    });
}

qint64 TdmSincAnexos::enviaArquivo(const QString& caminho, const TipoAnexo& t, qint64 pasta, qint64 chave)
{
    QString erro;
    for (int tentativa = 1;; ++tentativa) {
        auto a = std::make_unique<TQuillboxFilesArquivo>();
        a->Arquivo = caminho;
        a->Pasta = pasta;
        a->Assinar = QStringLiteral("N");
        a->Alterar = kSim;
        a->Excluir = kSim;
        a->Download = kSim;
        a->ContentType = ContentTypeDoArquivo(caminho);
        a->Descricao = homologacao() ? guidSemChaves() : t.descricao.arg(chave);
        const qint64 id = fluxo().UploadArquivo(erro, std::move(a));
        if (id > 0)
            return id;
        if (!conflitoDeNome(erro) || tentativa >= kTentativasEnvio)
            break;
    }
    throw QuillboxError(kNaoEnviado + (erro.isEmpty() ? QString() : QStringLiteral(" (") + erro + QLatin1Char(')')));
}

// The file's identifier in its row. An upload whose row cannot take it is
// taken back from the service, or named, so that it never stays unnoticed.
void TdmSincAnexos::gravaArquivo(const TipoAnexo& t, qint64 idArquivo, qint64 chave, bool direto)
{
    QString erro;
    try {
        const int64_t n = dados().Conexao.execSql(
            QStringLiteral("update %1 set ID_FX_ARQUIVO = ?, SINC_ARQ = 'S' where %2 = ?").arg(t.tabela, t.chave),
            {id64(idArquivo), id64(chave)});
        if (!direto && n != 1)
            erro = QStringLiteral("o registro %1 não está mais em %2").arg(chave).arg(t.tabela);
    } catch (const std::exception& e) {
        erro = textoDe(e);
    }
    if (erro.isEmpty())
        return;
    QString remocao;
    if (fluxo().RemoverArquivo(remocao, idArquivo))
        throw std::runtime_error(
            QStringLiteral("O arquivo foi enviado, mas o registro não foi atualizado (%1); o envio foi desfeito.")
                .arg(erro)
                .toStdString());
    throw std::runtime_error(QStringLiteral("O arquivo %1 foi enviado, mas o registro não foi atualizado (%2) e o "
                                            "arquivo não pôde ser excluído do serviço (%3): exclua-o pelo "
                                            "gerenciador de arquivos.")
                                 .arg(idArquivo)
                                 .arg(erro, remocao)
                                 .toStdString());
}

// ------------------------------------------------------------------ other years

// The other-year connection on that year's database; false when it cannot
// be reached (remembered for the rest of a run).
bool TdmSincAnexos::alcancaExercicio(int ano)
{
    if (emExecucao_ && anosAusentes_.count(ano))
        return false;
    Connection& c = dados().ConexaoAnt;
    try {
        const QString caminho = CaminhoBaseExercicio(ano);
        if (c.connected() && c.param(QStringLiteral("Database")) == caminho)
            return true;
        try {
            c.disconnect();
        } catch (const std::exception&) {
            // The previous year's work is done; nothing of it is pending.
        }
        c.setParam(QStringLiteral("Database"), caminho);
        c.connect();
        return true;
    } catch (const std::exception&) {
        if (emExecucao_)
            anosAusentes_.insert(ano);
        return false;
    }
}

void TdmSincAnexos::PropagarIdsExercicio(int ano, qint64 pasta, qint64 cadastro, qint64 arquivo, qint64 chave,
                                         const TipoAnexo& t)
{
    try {
        if (!alcancaExercicio(ano))
            return;
        for (const auto& [coluna, tamanho] : kColunasAnexo)
            CriarCampoSeNaoExiste(t.tabela, QString::fromLatin1(coluna), QString::fromLatin1(tamanho));
        dados().ConexaoAnt.execSql(
            QStringLiteral("update %1 set ID_FX_PASTA = ?, ID_ANEXOS = ?, ID_FX_ARQUIVO = ?, SINC_ARQ = 'S' where %2 = ?")
                .arg(t.tabela, t.chave),
            {id64(pasta), id64(cadastro), id64(arquivo), id64(chave)});
    } catch (const std::exception&) {
        // A year that cannot take the identifiers keeps its row as it is.
    }
}

void TdmSincAnexos::CriarCampoSeNaoExiste(const QString& tabela, const QString& campo, const QString& tamanho)
{
    Connection& c = dados().ConexaoAnt;
    const QString chave = c.param(QStringLiteral("Database")) + QLatin1Char('|') + tabela + QLatin1Char('.') + campo;
    if (emExecucao_ && colunasVistas_.count(chave))
        return;
    const QString t = tabela.toUpper(), f = campo.toUpper();
    const ResultSet rs = c.select(
        QStringLiteral("SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? AND RDB$FIELD_NAME = ?"),
        {t.toStdString(), f.toStdString()});
    if (rs.empty()) {
        const QString tipo = tamanho == QLatin1String("0") ? QStringLiteral("BIGINT")
                                                          : QStringLiteral("VARCHAR(%1)").arg(tamanho.toInt());
        c.execSql(QStringLiteral("ALTER TABLE %1 ADD %2 %3").arg(t, f, tipo));
    }
    if (emExecucao_)
        colunasVistas_.insert(chave);
}

// ------------------------------------------------------------------ lists

void TdmSincAnexos::AbrirDataset(bool vAbre)
{
    ClientDataSet* listas[] = {&cdsContrato, &cdsLicitacao, &cdsConvenio, &cdsTerceiroSetor, &cdsAtos};
    Query* consultas[] = {&sqlContrato, &sqlLicitacao, &sqlConvenio, &sqlTerceiroSetor, &sqlAtos};
    for (size_t i = 0; i < std::size(listas); ++i) {
        if (vAbre) {
            listas[i]->close();
            consultas[i]->connection = &dados().Conexao;
            listas[i]->setCommandText(QString::fromLatin1(kListas[i]));
            listas[i]->open();
        } else {
            listas[i]->close();
        }
    }
}

void TdmSincAnexos::MarcarTodas(const QString& vTabela, const QString& vMarca)
{
    ClientDataSet* ds = lista(vTabela);
    if (!ds || !ds->active())
        return;
    dados().ShowCarregando(true, QStringLiteral("Carregando..."), 0, 0);
    try {
        ds->checkBrowseMode();
        for (ds->first(); !ds->eof(); ds->next()) {
            ds->edit();
            ds->fieldByName(QStringLiteral("MARCA_ITEM")).setAsString(vMarca);
            ds->post();
        }
    } catch (...) {
        dados().ShowCarregando(false, QStringLiteral("Carregando..."), 0, 0);
        throw;
    }
    dados().ShowCarregando(false, QStringLiteral("Carregando..."), 0, 0);
}

// The marked rows in list order, read without moving the list's cursor.
std::vector<TdmSincAnexos::Marcada> TdmSincAnexos::marcadas(ClientDataSet& ds, const TipoAnexo& t) const
{
    ds.checkBrowseMode();
    const int marca = ds.fieldByName(QStringLiteral("MARCA_ITEM")).index();
    const int chave = ds.fieldByName(t.chave).index();
    const int progresso = ds.fieldByName(t.campoProgresso).index();
    const int sinc = ds.fieldByName(QStringLiteral("SINC_ARQ")).index();
    std::vector<Marcada> out;
    for (int i = 0; i < ds.recordCount(); ++i)
        if (ds.valueAt(i, marca).toString() == kSim)
            out.push_back({ds.valueAt(i, chave).toLongLong(), ds.valueAt(i, progresso).toString().trimmed(),
                           ds.valueAt(i, sinc).toString()});
    return out;
}

// ------------------------------------------------------------------ the run

TdmSincAnexos::EmExecucao::EmExecucao(TdmSincAnexos& modulo) : m(modulo)
{
    m.emExecucao_ = true;
    m.homologacao_.reset();
    m.anosAusentes_.clear();
    m.colunasVistas_.clear();
}

TdmSincAnexos::EmExecucao::~EmExecucao()
{
    m.emExecucao_ = false;
    m.homologacao_.reset();
}

bool TdmSincAnexos::SincAnexos(QLabel* vLbAtu, QLabel* vLbCont, QProgressBar* vPB, const QString& vTipo)
{
    resumo_ = {};
    MsgErro.clear();
    const TipoAnexo* t = tipoAnexo(vTipo);
    ClientDataSet* ds = lista(vTipo);
    if (!t || !ds || !ds->active() || ds->isEmpty()) {
        MsgErro = t ? t->nadaMarcado : QStringLiteral("Tipo de anexo desconhecido: \"%1\".").arg(vTipo);
        return false;
    }
    if (vLbAtu)
        vLbAtu->setText(t->rotuloProgresso);
    if (vLbCont)
        vLbCont->setText(QStringLiteral("0 de ") + QString::number(ds->recordCount()));
    if (vPB) {
        vPB->setMaximum(ds->recordCount());
        vPB->setValue(0);
    }
    processaEventosPendentes();

    const std::vector<Marcada> linhas = marcadas(*ds, *t);
    if (linhas.empty()) {
        MsgErro = t->nadaMarcado;
        return false;
    }
    const EmExecucao execucao(*this);
    const int total = int(linhas.size());
    for (int i = 0; i < total; ++i) {
        const Marcada& m = linhas[size_t(i)];
        if (vLbCont)
            vLbCont->setText(QStringLiteral("%1 de %2 - %3").arg(i + 1).arg(total).arg(m.progresso));
        if (vPB) {
            vPB->setMaximum(total);
            vPB->setValue(i + 1);
        }
        processaEventosPendentes();
        try {
            switch (sincronizaLinha(*t, m)) {
            case Desfecho::Enviado: ++resumo_.enviados; break;
            case Desfecho::Aproveitado: ++resumo_.aproveitados; break;
            case Desfecho::Ignorado: ++resumo_.ignorados; break;
            }
        } catch (const std::exception& e) {
            ++resumo_.falhas;
            resumo_.registroComFalha = QStringLiteral("%1 (chave %2)").arg(m.progresso).arg(m.chave);
            MsgErro = dynamic_cast<const ParadaDanificado*>(&e) ? textoDe(e) : t->falhaExecucao + textoDe(e);
            break;
        }
    }
    const bool sincronizou = resumo_.falhas == 0 && resumo_.enviados + resumo_.aproveitados > 0;
    if (resumo_.falhas > 0)
        MsgErro += QStringLiteral("\r\r") + resumo_.texto();
    else if (!sincronizou)
        MsgErro = QStringLiteral("Nenhum anexo foi sincronizado.\r\r") + resumo_.texto();
    return sincronizou;
}

// One marked row: its identifiers from the next year or the service, its
// copy, and its clearing. Whatever fails, the row keeps its document.
TdmSincAnexos::Desfecho TdmSincAnexos::sincronizaLinha(const TipoAnexo& t, const Marcada& m)
{
    std::optional<IdsAnexo> seguinte;
    if (m.sinc != kSim)
        seguinte = ImportarIdsExercicioSeguinte(exercicioAtual() + 1, m.chave, t);
    carregaLinha(t, m.chave);
    if (!linhaCarregada())
        throw std::runtime_error(
            QStringLiteral("O registro %1 não está mais em %2.").arg(m.chave).arg(t.tabela).toStdString());
    // The row's own file decides; the module's field keeps the last
    // positive one across rows and runs.
    qint64 arquivo = idsDaLinha().arquivo.value_or(0);
    if (arquivo > 0)
        LIdFluxoArquivo = arquivo;

    qint64 tamanho = 0;
    const QString copia = salvaCopia(t, m.chave, tamanho);
    if (tamanho <= kTamanhoDanificado) {
        const QString texto = t.textoDanificado(cdsAuxGravacao.fieldByName(t.campoDanificado).asString().trimmed());
        if (t.paraNoDanificado)
            throw ParadaDanificado(texto);
        Mensagem(texto, mtInformation, mbOK);
        return Desfecho::Ignorado;
    }
    const CopiaTemporaria guarda(copia, CopiaAnexo);

    Desfecho desfecho = Desfecho::Aproveitado;
    bool confirmado = false;
    if (arquivo <= 0 && seguinte && seguinte->arquivo.value_or(0) > 0) {
        if (ExcluiAnexos) {
            confirmaNoServico(*seguinte->arquivo, tamanho);
            confirmado = true;
        }
        gravaIdsImportados(t, m.chave, *seguinte);
        arquivo = *seguinte->arquivo;
    } else if (arquivo <= 0) {
        HabilitaDocumento(arquivo, copia, t.anexo, m.chave, false);
        confirmado = true;
        desfecho = Desfecho::Enviado;
    }
    LIdFluxoArquivo = arquivo;
    if (ExcluiAnexos) {
        if (!confirmado)
            confirmaNoServico(arquivo, tamanho);
        limpaAnexo(t, m.chave, arquivo);
    }
    return desfecho;
}

std::optional<IdsAnexo> TdmSincAnexos::ImportarIdsExercicioSeguinte(int ano, qint64 chave, const TipoAnexo& t)
{
    try {
        if (!alcancaExercicio(ano))
            return std::nullopt;
        const ResultSet rs = dados().ConexaoAnt.select(
            QStringLiteral("SELECT ID_FX_PASTA, ID_ANEXOS, ID_FX_ARQUIVO, SINC_ARQ, EXC_ARQ from %1 where %2 = ?")
                .arg(t.tabela, t.chave),
            {id64(chave)});
        if (rs.empty() || rs.text(0, QStringLiteral("SINC_ARQ")) != kSim)
            return std::nullopt;
        return IdsAnexo{idDe(rs.value(0, QStringLiteral("ID_FX_PASTA"))), idDe(rs.value(0, QStringLiteral("ID_ANEXOS"))),
                        idDe(rs.value(0, QStringLiteral("ID_FX_ARQUIVO")))};
    } catch (const std::exception&) {
        return std::nullopt; // the next year is only a help
    }
}

void TdmSincAnexos::gravaIdsImportados(const TipoAnexo& t, qint64 chave, const IdsAnexo& ids)
{
    dados().Conexao.execSql(
        QStringLiteral("update %1 set ID_FX_PASTA = ?, ID_ANEXOS = ?, ID_FX_ARQUIVO = ?, SINC_ARQ = 'S' where %2 = ?")
            .arg(t.tabela, t.chave),
        {idOuNulo(ids.pasta), idOuNulo(ids.cadastro), idOuNulo(ids.arquivo), id64(chave)});
}

// The row's content into its copy folder, streamed; gives the copy's path
// and the content's size.
QString TdmSincAnexos::salvaCopia(const TipoAnexo& t, qint64 chave, qint64& tamanho)
{
    const QString raiz = PastaAnexosCopia();
    const QString base = raiz + QDir::separator() + t.subPastaCopia;
    QString chaveCopia = cdsAuxGravacao.fieldByName(t.campoCopia).asString();
    chaveCopia.replace(QLatin1Char(' '), QLatin1Char('_')).replace(QLatin1Char('/'), QLatin1Char('-'));
    chaveCopia.replace(QLatin1Char('\\'), QLatin1Char('-'));
    const QString pasta = base + QDir::separator() + chaveCopia;
    exigeDentro(base, pasta, true);
    if (!QDir().mkpath(pasta))
        throw CaminhoError(("Não é possível criar o diretório: " + pasta).toStdString());
    const QString nome = NomeArquivoCopia(cdsAuxGravacao.fieldByName(QStringLiteral("ARQUIVO_DESCRICAO")).asString(),
                                          cdsAuxGravacao.fieldByName(QStringLiteral("ARQUIVO_TIPO")).asString());
    const QString caminho = pasta + QDir::separator() + nome;
    exigeDentro(pasta, caminho, false);

    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(
            QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(caminho, arquivo.errorString()).toStdString());
    tamanho = 0;
    dados().Conexao.withTransaction([&](fbx::Transaction& tx) {
        fbx::Statement st(tx, QStringLiteral("select ARQUIVO from %1 where %2 = ?").arg(t.tabela, t.chave).toStdString());
        st.setBlobMode(fbx::BlobMode::Reference);
        st.set(0, id64(chave));
        st.execute(tx);
        if (!st.fetch() || st.isNull(0))
            return;
        fbx::BlobReader blob(tx, st.get(0).as<fbx::BlobId>());
        std::string parte;
        while (blob.read(parte, 1 << 16)) {
            if (arquivo.write(parte.data(), qint64(parte.size())) != qint64(parte.size()))
                throw std::runtime_error(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                                             .arg(caminho, arquivo.errorString())
                                             .toStdString());
            tamanho += qint64(parte.size());
        }
        blob.close();
        st.close();
    });
    if (!arquivo.flush())
        throw std::runtime_error(
            QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(caminho, arquivo.errorString()).toStdString());
    return caminho;
}

// A file this run did not upload counts as on the service only when the
// service gives it back with the blob's size.
void TdmSincAnexos::confirmaNoServico(qint64 idArquivo, qint64 tamanho)
{
    const std::unique_ptr<QIODevice> conteudo = fluxo().DownloadArquivo(idArquivo);
    const qint64 noServico = conteudo ? conteudo->size() : 0;
    if (noServico == tamanho)
        return;
    throw std::runtime_error(QStringLiteral("O arquivo %1 não foi confirmado pelo serviço (%2 bytes no serviço, %3 no "
                                            "banco de dados); o anexo foi mantido no banco de dados.")
                                 .arg(idArquivo)
                                 .arg(noServico)
                                 .arg(tamanho)
                                 .toStdString());
}

// Its own transaction, and only while the row still names that file.
void TdmSincAnexos::limpaAnexo(const TipoAnexo& t, qint64 chave, qint64 idArquivo)
{
    int64_t n = 0;
    dados().Conexao.withTransaction([&](fbx::Transaction& tx) {
        n = tx.execute(QStringLiteral("update %1 set ARQUIVO = NULL, EXC_ARQ = 'S' where %2 = ? and ID_FX_ARQUIVO = ?")
                           .arg(t.tabela, t.chave)
                           .toStdString(),
                       {id64(chave), id64(idArquivo)});
    });
    if (n != 1)
        throw std::runtime_error(
            QStringLiteral("O anexo do registro %1 não foi limpo: o registro mudou durante a sincronização.")
                .arg(chave)
                .toStdString());
}

} // namespace orvo

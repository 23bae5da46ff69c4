#include "documents/SincAnexos.h"

#include "data/IniFile.h"
#include "data/TrataErros.h"
#include "documents/QuillboxConfig.h"
#include "documents/QuillboxError.h"
#include "documents/QuillboxFiles.h"
#include "documents/SincAnexosInterno.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUuid>

#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace orvo {

using namespace sinc;

namespace {

const QString kAtos = QStringLiteral("ATOS");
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

namespace sinc {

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

bool mesmoConteudo(QIODevice& conteudo, const QString& caminho)
{
    QFile local(caminho);
    if (!local.open(QIODevice::ReadOnly) || !conteudo.seek(0))
        return false;
    if (!conteudo.isSequential() && conteudo.size() != local.size())
        return false;
    constexpr qint64 kParte = 1 << 16;
    for (;;) {
        const QByteArray a = conteudo.read(kParte);
        const QByteArray b = local.read(kParte);
        if (a != b)
            return false;
        if (a.isEmpty())
            return true;
    }
}

} // namespace sinc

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

// The work row as cdsAuxGravacao holds it (the row the caller loaded, or
// none).
void TdmSincAnexos::lePeloConjunto(const TipoAnexo& t)
{
    linha_ = {};
    if (!cdsAuxGravacao.active() || cdsAuxGravacao.isEmpty())
        return;
    auto id = [this](const char* campo) -> std::optional<qint64> {
        const Field& f = cdsAuxGravacao.fieldByName(QString::fromLatin1(campo));
        return f.isNull() ? std::nullopt : std::optional<qint64>(f.asLargeInt());
    };
    auto texto = [this](const QString& campo) {
        const Field* f = cdsAuxGravacao.findField(campo);
        return f ? f->asString() : QString();
    };
    linha_.carregada = true;
    linha_.chave = cdsAuxGravacao.field(0).asLargeInt();
    linha_.chaveTexto = cdsAuxGravacao.field(0).asString().trimmed();
    linha_.ids = {id("ID_FX_PASTA"), id("ID_ANEXOS"), id("ID_FX_ARQUIVO")};
    linha_.descricao = texto(QStringLiteral("ARQUIVO_DESCRICAO"));
    linha_.tipo = texto(QStringLiteral("ARQUIVO_TIPO"));
    linha_.copia = texto(t.campoCopia);
    linha_.danificado = texto(t.campoDanificado);
}

bool TdmSincAnexos::linhaCarregada() const
{
    return linha_.carregada;
}

IdsAnexo TdmSincAnexos::idsDaLinha() const
{
    return linha_.carregada ? linha_.ids : IdsAnexo{};
}

// The row's key as text; empty when the row is not in its table.
QString TdmSincAnexos::chaveDaLinha() const
{
    return linha_.carregada ? linha_.chaveTexto : QString();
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

int64_t TdmSincAnexos::executa(Connection& c, const QString& sql, const std::vector<fbx::Value>& valores)
{
    int64_t n = 0;
    c.withTransaction([&](fbx::Transaction& tx) { n = executaEm(c, tx, sql, valores); });
    return n;
}

int64_t TdmSincAnexos::executaEm(Connection& c, fbx::Transaction& tx, const QString& sql,
                                 const std::vector<fbx::Value>& valores)
{
    auto roda = [&](fbx::Statement& st) {
        for (size_t i = 0; i < valores.size(); ++i)
            st.set(i, valores[i]);
        st.execute(tx);
        return st.affectedRows();
    };
    if (emExecucao_)
        return roda(c.preparada(tx, sql));
    fbx::Statement st(tx, sql.toStdString());
    return roda(st);
}

// Before the run's connections go to another database or the run ends:
// a kept statement holds its tables.
void TdmSincAnexos::esquecePreparadas()
{
    if (Tdm* d = dm()) {
        d->Conexao.esquecePreparadas();
        d->ConexaoAnt.esquecePreparadas();
    }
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
    lePeloConjunto(*t);
    return enviaDocumento(vIdFluxoArquivoOutput, vCaminhoPdf, *t, vID, vDireto);
}

// The upload of the work row's document (HabilitaDocumento once the row is
// read; a run reads its rows itself).
int TdmSincAnexos::enviaDocumento(qint64& saida, const QString& caminho, const TipoAnexo& t, qint64 vID, bool direto)
{
    Exercicio = 2000;
    saida = 0;
    envioAproveitado_ = false;
    // Acts upload before their row exists; any other record must be there,
    // or the file would belong to nothing.
    if (!linhaCarregada() && t.anexo != kAtos)
        throw std::runtime_error(
            QStringLiteral("O registro %1 de %2 não foi encontrado.").arg(vID).arg(t.tabela).toStdString());
    const qint64 chave = linhaCarregada() ? linha_.chave : vID;

    const RecordCadPasta r = ObterPastaRegistro(t, direto);
    const QString causa = causa_.isEmpty() ? QString() : QStringLiteral(" (") + causa_ + QLatin1Char(')');
    if (r.IdCad < 1)
        throw QuillboxError(kSemCadastro + causa);
    if (r.IdPasta < 1)
        throw QuillboxError(kSemPasta + causa);

    if (antesDoEnvio_)
        antesDoEnvio_();
    const qint64 id = enviaArquivo(caminho, t, r.IdPasta, linhaCarregada() ? chave : 0, direto);
    gravaArquivo(t, id, chave, direto);
    if (!direto)
        copiaAosAnosAnteriores(t, chave, IdsAnexo{r.IdPasta, r.IdCad, id});
    vID_FX_ARQUIVO = id;
    saida = id;
    return 0;
}

RecordCadPasta TdmSincAnexos::ObterPastaRegistro(const TipoAnexo& t, bool direto)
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
            const bool guid = homologacao();
            if (guid) {
                chave = guidSemChaves();
                pasta = t.pasta + chave;
            }
            const QString origem = t.origem + chave;
            auto dados = std::make_unique<TQuillboxFilesPasta>();
            dados->Descricao = pasta;
            dados->Cadastro = ids.cadastro.value_or(-1);
            // Only a registration this call made is deleted when its
            // identifiers cannot be stored, never one the service held (another
            // year's row of the record). An origin with a fresh GUID is new; a
            // document screen asks the service; a run keeps the registration,
            // which its next run finds again by the origin, rather than cost
            // every row that question.
            const bool novo = !ids.cadastro;
            const bool podeExcluir = novo && (guid || (direto && !cadastroExiste(origem, t.tabela)));
            r = fluxo().CriarPastaVirtualAnexos(std::move(dados), origem, t.tabela, false, QString());
            if (r.IdPasta > 0 && r.IdCad > 0) {
                try {
                    gravaPastaRegistro(t, r, linhaCarregada() ? linha_.chave : 0);
                } catch (const std::exception& e) {
                    // Not stored: the identifiers are not handed on as if they were.
                    causa_ = textoDe(e);
                    if (podeExcluir) {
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
// written leaves the row as it was (within a run's row transaction too).
void TdmSincAnexos::gravaPastaRegistro(const TipoAnexo& t, const RecordCadPasta& r, qint64 chave)
{
    const QString sql = QStringLiteral("update %1 set ID_FX_PASTA = ?, ID_ANEXOS = ? where %2 = ?").arg(t.tabela, t.chave);
    const QString log = QStringLiteral("update %1 set ID_FX_PASTA = %2, ID_ANEXOS = %3 where %4 = %5")
                            .arg(t.tabela)
                            .arg(r.IdPasta)
                            .arg(r.IdCad)
                            .arg(t.chave)
                            .arg(chave);
    Connection& c = dados().Conexao;
    c.withTransaction([&](fbx::Transaction& tx) {
        executaEm(c, tx, QStringLiteral("SAVEPOINT PASTA_REGISTRO"), {});
        try {
            executaEm(c, tx, sql, {id64(r.IdPasta), id64(r.IdCad), id64(chave)});
            dados().QUORVANE_Log_SQL(vUsuarioNome, log, TAcao::acSQL);
        } catch (...) {
            executaEm(c, tx, QStringLiteral("ROLLBACK TO SAVEPOINT PASTA_REGISTRO"), {});
            throw;
        }
        executaEm(c, tx, QStringLiteral("RELEASE SAVEPOINT PASTA_REGISTRO"), {});
    });
}

qint64 TdmSincAnexos::enviaArquivo(const QString& caminho, const TipoAnexo& t, qint64 pasta, qint64 chave, bool direto)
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
        // A run's row has a folder of its own; the screens' rows may share
        // one (acts named by their description), so only a run takes over.
        if (!direto) {
            if (const qint64 anterior = arquivoJaEnviado(caminho, pasta, erro); anterior > 0) {
                envioAproveitado_ = true;
                return anterior;
            }
        }
        if (!conflitoDeNome(erro) || tentativa >= kTentativasEnvio)
            break;
    }
    throw QuillboxError(kNaoEnviado + (erro.isEmpty() ? QString() : QStringLiteral(" (") + erro + QLatin1Char(')')));
}

namespace {

// The files of a folder on the service that have this name.
std::vector<qint64> arquivosComNome(qint64 pasta, const QString& nome)
{
    QuillboxRequestPtr r = TQuillboxFiles::NovaRequisicao();
    r->BaseURL(TQuillboxConfig::GetInstance().QuillboxApiUrl())
        .Resource(QStringLiteral("api/files/pastas/%1/arquivos").arg(pasta));
    if (!r->Get())
        throw QuillboxError(QStringLiteral("A pasta %1 não pôde ser consultada (%2).").arg(pasta).arg(r->StatusCode()),
                            r->StatusCode());
    std::vector<qint64> ids;
    const Json* resposta = r->JSONValue();
    if (!resposta)
        return ids;
    const Json& lista = resposta->is_object() && resposta->contains("data") ? (*resposta)["data"] : *resposta;
    if (!lista.is_array())
        return ids;
    for (const Json& a : lista)
        if (a.is_object() && a.contains("nome_arq") && a.contains("cod_arq") && net::toQString(a["nome_arq"]) == nome)
            ids.push_back(net::jsonId(a["cod_arq"], "cod_arq"));
    return ids;
}

} // namespace

// An upload that failed may still have reached the service: the run before
// was killed between the upload and the commit of its identifier, or the
// answer was lost after the body went. Such a file is in the row's folder
// under the same name; with the same content it is this upload. A file of
// that name with other content is never replaced nor taken. 0: none there
// (or the folder cannot be looked at), and the upload's failure stands.
qint64 TdmSincAnexos::arquivoJaEnviado(const QString& caminho, qint64 pasta, const QString& erroEnvio)
{
    const QString nome = QFileInfo(caminho).fileName();
    std::vector<qint64> mesmoNome;
    try {
        mesmoNome = arquivosComNome(pasta, nome);
    } catch (const std::exception&) {
        return 0;
    }
    for (const qint64 id : mesmoNome) {
        const std::unique_ptr<QIODevice> conteudo = fluxo().DownloadArquivo(id);
        if (conteudo && mesmoConteudo(*conteudo, caminho))
            return id;
    }
    if (mesmoNome.empty())
        return 0;
    throw QuillboxError(kNaoEnviado + (erroEnvio.isEmpty() ? QString() : QStringLiteral(" (") + erroEnvio + QLatin1Char(')'))
                        + QStringLiteral(": a pasta %1 do serviço já tem um arquivo \"%2\" (%3) que não é este anexo; ele "
                                         "não foi substituído nem aproveitado, e o anexo continua no banco de dados.")
                              .arg(pasta)
                              .arg(nome)
                              .arg(mesmoNome.front()));
}

// The file's identifier in its row. An upload whose row cannot take it is
// taken back from the service, or named with what the operator can do.
void TdmSincAnexos::gravaArquivo(const TipoAnexo& t, qint64 idArquivo, qint64 chave, bool direto)
{
    QString erro;
    try {
        const int64_t n = executa(dados().Conexao,
                                  QStringLiteral("update %1 set ID_FX_ARQUIVO = ?, SINC_ARQ = 'S' where %2 = ?")
                                      .arg(t.tabela, t.chave),
                                  {id64(idArquivo), id64(chave)});
        if (!direto && n != 1)
            erro = QStringLiteral("o registro %1 não está mais em %2").arg(chave).arg(t.tabela);
    } catch (const std::exception& e) {
        erro = textoDe(e);
    }
    if (erro.isEmpty())
        return;
    if (envioAproveitado_)
        throw std::runtime_error(QStringLiteral("O arquivo %1, que já estava no serviço, não pôde ser gravado no registro "
                                                "(%2); sincronize o registro de novo.")
                                     .arg(idArquivo)
                                     .arg(erro)
                                     .toStdString());
    QString remocao;
    if (fluxo().RemoverArquivo(remocao, idArquivo))
        throw std::runtime_error(
            QStringLiteral("O arquivo foi enviado, mas o registro não foi atualizado (%1); o envio foi desfeito.")
                .arg(erro)
                .toStdString());
    // What is left on the service is named by nothing and published nowhere.
    const QString conselho = direto
        ? QStringLiteral("Para incluir o documento de novo, use um arquivo de outro nome.")
        : QStringLiteral("Sincronize o registro de novo: o arquivo já enviado será reconhecido pelo nome e pelo "
                         "conteúdo e aproveitado.");
    throw std::runtime_error(QStringLiteral("O arquivo %1 foi enviado, mas o registro não foi atualizado (%2) e o "
                                            "arquivo não pôde ser excluído do serviço (%3). %4")
                                 .arg(idArquivo)
                                 .arg(erro, remocao, conselho)
                                 .toStdString());
}

// ------------------------------------------------------------------ other years

// The other-year connection on that year's database; false when it cannot
// be reached.
bool TdmSincAnexos::alcancaExercicio(int ano)
{
    Connection& c = dados().ConexaoAnt;
    try {
        const QString caminho = CaminhoBaseExercicio(ano);
        if (c.connected() && c.param(QStringLiteral("Database")) == caminho) {
            c.connect(); // reopens a link that a server gone away took
            return true;
        }
        try {
            c.disconnect(); // its kept statements go with it
        } catch (const std::exception&) {
            // The previous year's work is done; nothing of it is pending.
        }
        c.setParam(QStringLiteral("Database"), caminho);
        c.connect();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// That year's database, or nullptr when it cannot be reached. Outside a run
// the data module's other-year connection is moved there; a run keeps a
// connection per year, opened at the year's first need and closed at the
// run's end. A year the run could not reach is not tried again; one it
// reached and then loses raises.
Connection* TdmSincAnexos::conexaoDoExercicio(int ano)
{
    if (!emExecucao_)
        return alcancaExercicio(ano) ? &dados().ConexaoAnt : nullptr;
    if (anosAusentes_.count(ano))
        return nullptr;
    std::unique_ptr<Connection>& c = conexoesAnos_[ano];
    if (c && c->connected()) {
        c->connect(); // reopens a link that a server gone away took
        return c.get();
    }
    try {
        if (!c) {
            c = std::make_unique<Connection>();
            c->params() = dados().ConexaoAnt.params();
        }
        c->setParam(QStringLiteral("Database"), CaminhoBaseExercicio(ano));
        c->connect();
        return c.get();
    } catch (const std::exception&) {
        anosAusentes_.insert(ano);
        return nullptr;
    }
}

bool TdmSincAnexos::temTabela(Connection& c, const QString& tabela)
{
    const QString chave = c.param(QStringLiteral("Database")) + QLatin1Char('|') + tabela;
    if (const auto it = tabelasVistas_.find(chave); emExecucao_ && it != tabelasVistas_.end())
        return it->second;
    const bool tem = !c.select(QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?"),
                               {tabela.toUpper().toStdString()})
                          .empty();
    if (emExecucao_)
        tabelasVistas_[chave] = tem;
    return tem;
}

// A year without a database, or whose database has no such table, does not
// hold the row and is left out (nullptr); the table is given the attachment
// columns it lacks.
Connection* TdmSincAnexos::anoComATabela(int ano, const TipoAnexo& t)
{
    Connection* c = conexaoDoExercicio(ano);
    if (!c || !temTabela(*c, t.tabela))
        return nullptr;
    for (const auto& [coluna, tamanho] : kColunasAnexo)
        CriarCampoSeNaoExiste(*c, t.tabela, QString::fromLatin1(coluna), QString::fromLatin1(tamanho));
    return c;
}

void TdmSincAnexos::gravaIdsNoAno(Connection& c, const TipoAnexo& t, qint64 chave, const IdsAnexo& ids)
{
    executa(c,
            QStringLiteral("update %1 set ID_FX_PASTA = ?, ID_ANEXOS = ?, ID_FX_ARQUIVO = ?, SINC_ARQ = 'S' where %2 = ?")
                .arg(t.tabela, t.chave),
            {idOuNulo(ids.pasta), idOuNulo(ids.cadastro), idOuNulo(ids.arquivo), id64(chave)});
}

// A year that holds the table and refuses the identifiers raises.
void TdmSincAnexos::PropagarIdsExercicio(int ano, qint64 pasta, qint64 cadastro, qint64 arquivo, qint64 chave,
                                         const TipoAnexo& t)
{
    if (Connection* c = anoComATabela(ano, t))
        gravaIdsNoAno(*c, t, chave, IdsAnexo{pasta, cadastro, arquivo});
}

// Within a run, the older years that hold the row being handled: each
// year's transaction starts on a helper thread of the run while the row's
// service calls go on (a start writes the file's header, waiting for the
// disk), and once the identifiers are known every year writes and commits
// them side by side. A year that is not given them rolls its transaction
// back.
class TdmSincAnexos::AnosDaLinha {
public:
    AnosDaLinha(TdmSincAnexos& m, const TipoAnexo& t, const std::vector<std::pair<int, Connection*>>& anos,
                std::map<int, QString> recusas)
        : m_(m), t_(t), recusas_(std::move(recusas)), anos_(anos.size())
    {
        for (size_t i = 0; i < anos.size(); ++i) {
            anos_[i].ano = anos[i].first;
            anos_[i].c = anos[i].second;
        }
        for (Ano& a : anos_)
            a.lado = Ajuda(*m_.ajudantes_, [this, &a] { trabalha(a); });
    }
    ~AnosDaLinha() { decide(); }
    AnosDaLinha(const AnosDaLinha&) = delete;
    AnosDaLinha& operator=(const AnosDaLinha&) = delete;

    // The years that refused, with the reason.
    std::map<int, QString> grava(qint64 chave, const IdsAnexo& ids, const std::function<void()>& enquanto)
    {
        entrega(std::make_pair(chave, ids));
        if (enquanto) {
            try {
                enquanto();
            } catch (...) {
                // Only a head start: the next row does its own work again.
            }
        }
        decide();
        for (const Ano& a : anos_) {
            try {
                if (a.erro)
                    std::rethrow_exception(a.erro);
            } catch (const std::exception& e) {
                recusas_[a.ano] = textoDe(e);
            }
        }
        return recusas_;
    }

private:
    struct Ano {
        int ano = 0;
        Connection* c = nullptr;
        Ajuda lado;
        std::exception_ptr erro;
    };

    // The years are given the identifiers (or, once decided without them,
    // roll back); decide() waits for them.
    void entrega(std::optional<std::pair<qint64, IdsAnexo>> ids)
    {
        {
            const std::lock_guard<std::mutex> l(mutex_);
            if (decidido_)
                return;
            decidido_ = true;
            ids_ = std::move(ids);
        }
        cv_.notify_all();
    }

    void decide()
    {
        entrega(std::nullopt);
        for (const Ano& a : anos_)
            a.lado.espera();
    }

    void trabalha(Ano& a)
    {
        try {
            a.c->connect(); // reopens a link that a server gone away took
            a.c->startTransaction();
        } catch (...) {
            a.erro = std::current_exception();
        }
        std::optional<std::pair<qint64, IdsAnexo>> ids;
        {
            std::unique_lock<std::mutex> l(mutex_);
            cv_.wait(l, [this] { return decidido_; });
            ids = ids_;
        }
        if (!a.erro && ids) {
            try {
                m_.gravaIdsNoAno(*a.c, t_, ids->first, ids->second);
                a.c->commit();
            } catch (...) {
                a.erro = std::current_exception();
            }
        }
        try {
            if (a.c->inTransaction())
                a.c->rollback();
        } catch (...) {
            // Nothing of it was committed.
        }
    }

    TdmSincAnexos& m_;
    const TipoAnexo& t_;
    std::map<int, QString> recusas_; // the years that could not be made ready
    std::mutex mutex_;
    std::condition_variable cv_;
    bool decidido_ = false;
    std::optional<std::pair<qint64, IdsAnexo>> ids_;
    std::vector<Ano> anos_;
};

TdmSincAnexos::~TdmSincAnexos() = default;

Ajuda::Ajuda(QThreadPool& ajudantes, std::function<void()> trabalho)
{
    auto feito = std::make_shared<std::promise<void>>();
    fim_ = feito->get_future().share();
    ajudantes.start([trabalho = std::move(trabalho), feito] {
        trabalho();
        feito->set_value();
    });
}

void Ajuda::espera() const
{
    if (fim_.valid())
        fim_.wait();
}

// The older years that hold the table of the row a run is about to
// handle, their transactions started. They are reached one after the
// other at the kind's first row, and known for the rest of the run.
void TdmSincAnexos::abreAnosDaLinha(const TipoAnexo& t)
{
    anosDaLinha_.reset();
    const int atual = exercicioAtual();
    std::map<int, QString> recusas;
    std::vector<std::pair<int, Connection*>> anos;
    if (const auto it = anosDoTipo_.find(&t); it != anosDoTipo_.end()) {
        anos = it->second;
    } else {
        for (Exercicio = 2000; Exercicio < atual; ++Exercicio) {
            try {
                if (Connection* c = anoComATabela(Exercicio, t))
                    anos.emplace_back(Exercicio, c);
            } catch (const std::exception& e) {
                recusas[Exercicio] = textoDe(e);
            }
        }
        if (recusas.empty()) // else tried again with the next row
            anosDoTipo_[&t] = anos;
    }
    Exercicio = std::max(2000, atual);
    anosDaLinha_ = std::make_unique<AnosDaLinha>(*this, t, anos, std::move(recusas));
}

void TdmSincAnexos::fechaAnosDaLinha()
{
    anosDaLinha_.reset();
}

// The row's identifiers into every older year, each year in a commit of its
// own: within a run on the years made ready for the row (all done before
// the row's own commit), else one year after the other on the data
// module's other-year connection. Every year is tried; the years that
// refused are named together.
void TdmSincAnexos::copiaAosAnosAnteriores(const TipoAnexo& t, qint64 chave, const IdsAnexo& ids)
{
    std::map<int, QString> recusas;
    if (emExecucao_) {
        if (!anosDaLinha_)
            abreAnosDaLinha(t);
        const std::function<void()> enquanto = std::exchange(enquantoGravam_, {});
        recusas = anosDaLinha_->grava(chave, ids, enquanto);
        anosDaLinha_.reset();
    } else {
        const int atual = exercicioAtual();
        for (Exercicio = 2000; Exercicio < atual; ++Exercicio) {
            try {
                PropagarIdsExercicio(Exercicio, ids.pasta.value_or(0), ids.cadastro.value_or(0),
                                     ids.arquivo.value_or(0), chave, t);
            } catch (const std::exception& e) {
                recusas[Exercicio] = textoDe(e);
            }
        }
        Exercicio = std::max(2000, atual);
    }
    if (recusas.empty())
        return;
    QStringList anosRecusados;
    for (const auto& [ano, erro] : recusas)
        anosRecusados << QStringLiteral("%1 (%2)").arg(ano).arg(erro);
    throw std::runtime_error(QStringLiteral("O arquivo %1 do registro %2 está no serviço, mas os identificadores não foram "
                                            "gravados %3 %4; o anexo continua no banco de dados, e a próxima "
                                            "sincronização do registro os grava de novo.")
                                 .arg(ids.arquivo.value_or(0))
                                 .arg(chave)
                                 .arg(recusas.size() == 1 ? QStringLiteral("no exercício") : QStringLiteral("nos exercícios"))
                                 .arg(anosRecusados.join(QStringLiteral(", ")))
                                 .toStdString());
}

void TdmSincAnexos::CriarCampoSeNaoExiste(Connection& c, const QString& tabela, const QString& campo,
                                          const QString& tamanho)
{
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

} // namespace orvo

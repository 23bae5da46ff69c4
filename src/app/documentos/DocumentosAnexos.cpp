#include "app/documentos/DocumentosAnexos.h"

#include "app/shell/Funcoes.h"
#include "data/EventosPendentes.h"
#include "data/SegundoPlano.h"
#include "data/System_log.h"
#include "data/TrataErros.h"
#include "toolkit/Dialogos.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTimer>
#include <QWidget>

#include <dlfcn.h>
#include <link.h>

#include <stdexcept>
#include <utility>

namespace orvo {

namespace {

FabricaServicoAnexos& fabricaAtual()
{
    static FabricaServicoAnexos fabrica;
    return fabrica;
}

QString escolhaPadrao(QWidget* dono)
{
    return QFileDialog::getOpenFileName(dono);
}

EscolheArquivo& escolheAtual()
{
    static EscolheArquivo escolhe = escolhaPadrao;
    return escolhe;
}


void avisa(const QString& texto, QWidget* foco = nullptr)
{
    dialogos().mensagemPadrao(texto, mtInformation, mbOK, kAtencao);
    if (foco)
        foco->setFocus();
}

void mostraErroAnexos(const QString& texto)
{
    dialogos().mensagemPadrao(texto, mtError, mbOK, QStringLiteral("Erro"));
}

QString erroDe(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

void fechaEspera()
{
    if (Tdm* d = dm())
        d->ShowCarregando(false, QString(), 0, 0);
}

void abreEspera(const QString& titulo)
{
    if (Tdm* d = dm())
        d->ShowCarregando(true, titulo, 0, 0);
}

Tdm& modulo()
{
    Tdm* d = dm();
    if (!d)
        throw std::runtime_error("O módulo de dados não foi criado.");
    return *d;
}

// The extension of a preview copy: letters and digits of the type only.
QString extensaoSegura(const QString& tipo)
{
    QString ext = tipo;
    ext.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
    return ext.isEmpty() ? QStringLiteral("BIN") : ext.left(4);
}

} // namespace

// ------------------------------------------------------------------ seams

FabricaServicoAnexos definirFabricaServicoAnexos(FabricaServicoAnexos fabrica)
{
    return std::exchange(fabricaAtual(), std::move(fabrica));
}

std::unique_ptr<ServicoAnexos> criaServicoAnexos(QObject* dono)
{
    return fabricaAtual() ? fabricaAtual()(dono) : nullptr;
}

EscolheArquivo definirEscolheArquivo(EscolheArquivo escolhe)
{
    return std::exchange(escolheAtual(), escolhe ? std::move(escolhe) : EscolheArquivo(escolhaPadrao));
}

QString escolheArquivo(QWidget* dono)
{
    return escolheAtual()(dono);
}

void escolheArquivoPara(QLineEdit* edit)
{
    const QString caminho = escolheArquivo(edit->window());
    if (!caminho.isEmpty())
        edit->setText(caminho);
}

// ------------------------------------------------------------------ tables

DescricaoDocumentos descricaoDoTipo(const QString& tipoRegistro)
{
    // Table, key, kind, preview folder, removal question and its caption.
    static const DescricaoDocumentos tabelas[] = {
        {.tabela = QStringLiteral("TRANSP_CONTRATOS"), .chave = QStringLiteral("ID_CONTRATO"),
         .tipoRegistro = QStringLiteral("CONTRATO"), .pastaPrevia = QStringLiteral("CONTRATOS"),
         .perguntaExclusao = QStringLiteral("Deseja realmente excluir o documento deste Contrato?"),
         .mostraFalhaDownload = true},
        {.tabela = QStringLiteral("TRANSP_LICITACOES"), .chave = QStringLiteral("ID_LICITACAO"),
         .tipoRegistro = QStringLiteral("LICITACAO"), .pastaPrevia = QStringLiteral("LICITACOES"),
         .perguntaExclusao = QStringLiteral("Deseja realmente excluir o documento desta licitação?"),
         .tituloPerguntaExclusao = QStringLiteral("Atenção")},
        {.tabela = QStringLiteral("TRANSP_CONVENIOS"), .chave = QStringLiteral("ID_CONVENIO"),
         .tipoRegistro = QStringLiteral("CONVENIO"), .pastaPrevia = QStringLiteral("CONTRATOS"),
         .perguntaExclusao = QStringLiteral("Deseja realmente excluir o registro deste convênio?"),
         .tituloPerguntaExclusao = QStringLiteral("Atenção"), .verificaPrimeiroDocumento = false},
        {.tabela = QStringLiteral("TRANSP_TERCEIROSETOR"), .chave = QStringLiteral("ID_TERCEIROSETOR"),
         .tipoRegistro = QStringLiteral("TERCEIROSETOR"), .pastaPrevia = QStringLiteral("CONTRATOS"),
         .perguntaExclusao = QStringLiteral("Deseja realmente excluir o documento?"),
         .tituloPerguntaExclusao = QStringLiteral("Atenção")},
        {.tabela = QStringLiteral("TRANSP_ATOS_PUBLICACOES"), .chave = QStringLiteral("ID_ATO"),
         .tipoRegistro = QStringLiteral("ATOS"), .pastaPrevia = QStringLiteral("ATOS"),
         .perguntaExclusao = QStringLiteral("Deseja realmente excluir o registro?"), .verificaPrimeiroDocumento = false},
    };
    for (const DescricaoDocumentos& d : tabelas)
        if (d.tipoRegistro == tipoRegistro)
            return d;
    throw std::invalid_argument(("Tipo de registro desconhecido: " + tipoRegistro).toStdString());
}

// ------------------------------------------------------------------ files

QString tipoDoArquivo(const QString& caminho)
{
    return QFileInfo(caminho.trimmed()).suffix().left(4).toUpper();
}

std::optional<ArquivoDocumento> verificaArquivoEscolhido(const QString& caminho, QWidget* foco)
{
    ArquivoDocumento a;
    a.caminho = caminho.trimmed();
    const QFileInfo info(a.caminho);
    if (!info.exists() || !info.isFile()) {
        avisa(QStringLiteral("O arquivo \"%1\" não foi encontrado. Escolha o arquivo novamente antes de incluir!")
                  .arg(a.caminho),
              foco);
        return std::nullopt;
    }
    QFile f(a.caminho);
    if (!f.open(QIODevice::ReadOnly)) {
        avisa(QStringLiteral("Não foi possível ler o arquivo \"%1\": %2").arg(a.caminho, f.errorString()), foco);
        return std::nullopt;
    }
    if (f.size() == 0) {
        avisa(QStringLiteral("O arquivo \"%1\" está vazio e não pode ser incluído!").arg(a.caminho), foco);
        return std::nullopt;
    }
    a.tipo = tipoDoArquivo(a.caminho);
    return a;
}

std::optional<QByteArray> leArquivo(const QString& caminho, QWidget* foco)
{
    // A long file read from a slow disk does not stop the painting.
    QByteArray conteudo;
    QString erro;
    emSegundoPlano([&] {
        QFile f(caminho);
        if (!f.open(QIODevice::ReadOnly) || (conteudo = f.readAll()).isEmpty())
            erro = f.errorString();
    });
    if (conteudo.isEmpty()) {
        avisa(QStringLiteral("Não foi possível ler o arquivo \"%1\": %2").arg(caminho, erro), foco);
        return std::nullopt;
    }
    return conteudo;
}

// Browsers drop blanks, tabs and line breaks inside a scheme, compare it
// without regard to case and, in a page, read a colon written as an
// entity; so does this check.
bool linkPublicavel(const QString& link)
{
    static const QRegularExpression doisPontos(QStringLiteral("&(#0*58|#x0*3a|colon);?"),
                                               QRegularExpression::CaseInsensitiveOption);
    QString texto = link;
    texto.replace(doisPontos, QStringLiteral(":"));
    const qsizetype fim = texto.indexOf(QLatin1Char(':'));
    if (fim < 0)
        return true; // no scheme
    QString esquema;
    for (QChar c : texto.left(fim))
        if (c.unicode() > 32)
            esquema += c.toLower();
    static const QRegularExpression nome(QStringLiteral("^[a-z][a-z0-9+.-]*$"));
    if (!nome.match(esquema).hasMatch())
        return true; // "site.com/a:b" and the like: no scheme either
    static const QStringList perigosos{QStringLiteral("javascript"), QStringLiteral("vbscript"),
                                       QStringLiteral("livescript"),  QStringLiteral("data"),
                                       QStringLiteral("file"),        QStringLiteral("blob"),
                                       QStringLiteral("filesystem"),  QStringLiteral("jar"),
                                       QStringLiteral("view-source"), QStringLiteral("about"),
                                       QStringLiteral("ms-its"),      QStringLiteral("mhtml")};
    return !perigosos.contains(esquema);
}

QString textoLinkRecusado()
{
    return QStringLiteral("Este endereço não pode ser publicado: links \"javascript:\", \"data:\", \"file:\" e "
                          "semelhantes executam código ou leem arquivos de quem os abre. Informe o endereço da "
                          "página ou do documento (por exemplo https://...).");
}

ClientDataSet& novaLinhaGenerica(const QString& tabela, const QString& controle)
{
    Tdm& d = modulo();
    d.cdsAuxGravacao.close();
    d.sqlAuxGravacao.setSQL(QStringLiteral("SELECT * FROM %1 WHERE PK_%1 = -1").arg(tabela));
    d.cdsAuxGravacao.open();
    d.strControleAtualAnexos = controle;
    d.cdsAuxGravacao.append();
    return d.cdsAuxGravacao;
}

QString pastaPrevia(const QString& pasta)
{
    return PastaDoExecutavel().trimmed() + QStringLiteral("PASTA_TEMPORARIA") + QDir::separator() + pasta
        + QDir::separator();
}

void removePastaPreviaVazia(const QString& pasta)
{
    QDir dir(pastaPrevia(pasta));
    if (dir.exists() && dir.isEmpty())
        dir.rmdir(dir.absolutePath());
    QDir raiz(PastaDoExecutavel().trimmed() + QStringLiteral("PASTA_TEMPORARIA"));
    if (raiz.exists() && raiz.isEmpty())
        raiz.rmdir(raiz.absolutePath());
}

// ------------------------------------------------------------------ handling

DocumentosAnexos::DocumentosAnexos(DescricaoDocumentos descricao) : descricao_(std::move(descricao)) {}

DocumentosAnexos::~DocumentosAnexos() = default;

QString DocumentosAnexos::textoModo()
{
    return textoModoAnexo(dm() ? dm()->ModoAnexo() : TModoTrabalhoAnexo::DocumentoAPIviaOrvo);
}

ServicoAnexos& DocumentosAnexos::servicoExigido()
{
    if (!servico_)
        throw std::runtime_error(
            QStringLiteral("A integração com %1 não está disponível nesta estação.").arg(textoModo()).toStdString());
    return *servico_;
}

// The path and the description must be given, and the file must still be
// there, readable and not empty: nothing is written for a file that is not.
std::optional<ArquivoDocumento> DocumentosAnexos::verificaArquivo(const Inclusao& i)
{
    if (i.caminho.trimmed().isEmpty()) {
        avisa(QStringLiteral("Escolha o arquivo antes de incluir!"), i.edArquivo);
        return std::nullopt;
    }
    if (i.descricao.trimmed().isEmpty()) {
        avisa(QStringLiteral("Informe a descrição do arquivo antes de incluir!"), i.edDescricao);
        return std::nullopt;
    }
    return verificaArquivoEscolhido(i.caminho, i.edArquivo);
}

// Empty when the operator stops; true for the table's very first row.
std::optional<bool> DocumentosAnexos::verificaPrimeiroDocumento()
{
    Query& aux = modulo().sqlAux;
    aux.close();
    aux.setSQL(QStringLiteral("SELECT FIRST 1 %1 FROM %2").arg(descricao_.chave, descricao_.tabela));
    aux.open();
    const bool vazia = aux.isEmpty();
    aux.close();
    if (!vazia)
        return false;
    const TMsgDlgBtn r =
        dialogos().mensagemPadrao(QStringLiteral("Não foram importadas informações do exercício anterior, deseja continuar?"),
                                  mtConfirmation, mbYes | mbNo, kAtencao, mbNo);
    if (r != mbYes)
        return std::nullopt;
    return true;
}

qlonglong DocumentosAnexos::gravaLinha(const Inclusao& i, const ArquivoDocumento& arquivo, bool noBanco)
{
    ClientDataSet& ds = i.novaLinha();
    try {
        if (i.preencheLinha)
            i.preencheLinha(ds);
        if (noBanco)
            ds.fieldByName(QStringLiteral("ARQUIVO")).setValue(arquivo.conteudo);
        ds.fieldByName(QStringLiteral("ARQUIVO_TIPO")).setValue(arquivo.tipo);
        ds.fieldByName(QStringLiteral("ARQUIVO_DESCRICAO")).setValue(i.descricao);
        ds.post();
    } catch (...) {
        if (ds.state() == DataSetState::Insert || ds.state() == DataSetState::Edit)
            ds.cancel();
        throw;
    }
    if (ds.changeCount() > 0)
        aplicaEConfirma(ds, [this, tela = QPointer<QWidget>(i.edArquivo), linha = QPointer<ClientDataSet>(&ds), i,
                             caminho = arquivo.caminho, noBanco](Connection::FimDaTransacao fim) {
            if (tela) // the screen is still open
                aposDesfechoDaInclusao(i, linha, caminho, noBanco, fim);
        });
    return ds.fieldByName(descricao_.chave).asLargeInt();
}

// An add whose commit lost its answer, once the reconnection has found its
// outcome: committed, it ends as an add that went well (the upload in
// service mode, the list read again, the edits cleared), so the document is
// not offered again; not committed, the row is dropped and the file stays
// chosen, to be added once.
void DocumentosAnexos::aposDesfechoDaInclusao(const Inclusao& i, const QPointer<ClientDataSet>& linha,
                                              const QString& caminho, bool noBanco, Connection::FimDaTransacao fim)
{
    using Fim = Connection::FimDaTransacao;
    if (fim == Fim::Desfeita)
        return;
    const QPointer<QWidget> tela(i.edArquivo);
    QTimer::singleShot(0, tela, [this, tela, linha, i, caminho, noBanco, fim] {
        if (!tela)
            return;
        qlonglong id = 0;
        try {
            if (fim == Fim::Confirmada && !noBanco && linha && linha->active() && !linha->isEmpty()) {
                id = linha->fieldByName(descricao_.chave).asLargeInt();
                enviaAoServico(caminho, id);
            }
            if (i.aposIncluir)
                i.aposIncluir();
        } catch (const std::exception& e) {
            fechaEspera();
            if (!retiradaNaParada(noBanco, id))
                mostraErroAnexos(erroDe(e));
        }
    });
}

void DocumentosAnexos::enviaAoServico(const QString& caminho, qlonglong id)
{
    interrompeSePedido(); // the program is ending: nothing goes out
    abreEspera(QStringLiteral("Inserindo anexo na API..."));
    servicoExigido().HabilitaDocumento(caminho, descricao_.tipoRegistro, id, true);
    fechaEspera();
}

namespace {

// The row committed for an upload that the end of the program cut short
// goes again (with its audit entry), unless the upload named its file
// meanwhile: the end leaves the document whole or not added, never a row
// with neither content nor file. Removing it is the one step that needs
// no service, whatever the service does with the upload it may have kept.
void retiraLinhaSemDocumento(const DescricaoDocumentos& d, qlonglong id)
{
    const QString condicao = QStringLiteral("delete from %1 where %2 = %3 and ARQUIVO is null and ID_FX_ARQUIVO is null");
    Tdm& m = modulo();
    m.Conexao.withTransaction([&](fbx::Transaction& tx) {
        fbx::Statement st(tx, condicao.arg(d.tabela, d.chave, QStringLiteral("?")).toStdString());
        st.set(0, fbx::Value(int64_t(id)));
        st.execute(tx);
        if (st.affectedRows() > 0)
            m.QUORVANE_Log_SQL(vUsuarioNome, condicao.arg(d.tabela, d.chave).arg(id), TAcao::acSQL);
    });
}

} // namespace

// An upload cut short by the end of the program: no box, and no row left
// half added. False when the program is not ending.
bool DocumentosAnexos::retiradaNaParada(bool noBanco, qlonglong id)
{
    if (noBanco || id <= 0 || !paradaPedida())
        return false;
    try {
        retiraLinhaSemDocumento(descricao_, id);
    } catch (const std::exception&) {
        // Left as a kill would leave it; nobody is there to be told.
    }
    return true;
}

bool DocumentosAnexos::inclui(const Inclusao& i)
{
    std::optional<ArquivoDocumento> arquivo = verificaArquivo(i);
    if (!arquivo)
        return false;
    bool primeiro = false;
    if (descricao_.verificaPrimeiroDocumento) {
        const std::optional<bool> r = verificaPrimeiroDocumento();
        if (!r)
            return false;
        primeiro = *r;
    }
    // Before the table's first row (no import yet) the content always goes
    // into the database.
    const bool noBanco = !modulo().AnexosAPI || primeiro;
    if (noBanco) {
        // Reading and storing a long document takes a while: the wait
        // window says so while the screen keeps painting.
        abreEspera(QStringLiteral("Aguarde..."));
        std::optional<QByteArray> conteudo = leArquivo(arquivo->caminho, i.edArquivo);
        if (!conteudo) {
            fechaEspera();
            return false;
        }
        arquivo->conteudo = std::move(*conteudo);
    }
    qlonglong id = 0;
    try {
        id = gravaLinha(i, *arquivo, noBanco);
        arquivo->conteudo.clear();
        if (noBanco)
            fechaEspera();
        // The row is committed before the upload (which names its
        // registration after the row's key): a failed upload leaves it
        // without content, and the operator removes it.
        if (!noBanco)
            enviaAoServico(arquivo->caminho, id);
        if (i.aposIncluir)
            i.aposIncluir();
        return true;
    } catch (const std::exception& e) {
        if (modulo().Conexao.inTransaction())
            modulo().Conexao.rollback();
        fechaEspera();
        if (!retiradaNaParada(noBanco, id))
            mostraErroAnexos(erroDe(e));
        return false;
    }
}

bool DocumentosAnexos::confirmaExclusao()
{
    if (descricao_.tituloPerguntaExclusao.isEmpty())
        return Pergunta(descricao_.perguntaExclusao, mtConfirmation, mbYes | mbNo, mbNo) == mrYes;
    return dialogos().mensagemPadrao(descricao_.perguntaExclusao, mtConfirmation, mbYes | mbNo,
                                     descricao_.tituloPerguntaExclusao, mbNo)
        == mbYes;
}

// A file already gone from the service counts as removed.
bool DocumentosAnexos::removeDoServico(qlonglong idArquivo)
{
    if (Pergunta(QStringLiteral("O arquivo também sera excluido da API, tem certeza que desja prosseguir?"),
                 mtConfirmation, mbYes | mbNo, mbNo)
        != mrYes)
        return false;
    abreEspera(QStringLiteral("Excluindo anexo na API..."));
    try {
        QString mensagem;
        if (!servicoExigido().RemoverArquivo(idArquivo, mensagem) && mensagem != QStringLiteral("Registro não encontrado"))
            throw std::runtime_error(
                QStringLiteral("Tratamento de exceção reportou: integração com %1 retornou que arquivo de id %2 "
                               "submetido na etapa de conversão não foi excluído, erro interno: %3")
                    .arg(textoModo())
                    .arg(idArquivo)
                    .arg(mensagem)
                    .toStdString());
        fechaEspera();
        return true;
    } catch (const std::exception& e) {
        fechaEspera();
        mostraErroAnexos(erroDe(e));
        return false;
    }
}

bool DocumentosAnexos::exclui(ClientDataSet& documentos, const std::function<void()>& aplicaExclusao)
{
    if (!documentos.active() || documentos.isEmpty())
        return false;
    if (!confirmaExclusao())
        return false;
    const Field* idFx = documentos.findField(QStringLiteral("ID_FX_ARQUIVO"));
    if (idFx && !idFx->isNull() && !removeDoServico(idFx->asLargeInt()))
        return false;
    documentos.deleteRecord();
    if (aplicaExclusao)
        aplicaExclusao();
    else if (documentos.changeCount() > 0)
        aplicaEConfirma(documentos);
    return true;
}

QByteArray DocumentosAnexos::conteudoDoServico(qlonglong idArquivo, QString& falha)
{
    try {
        if (std::optional<QByteArray> conteudo = servicoExigido().DownloadArquivo(idArquivo))
            return std::move(*conteudo);
        falha = QStringLiteral("%1 não retornou PDF do documento!").arg(textoModo());
    } catch (const std::exception& e) {
        falha = QStringLiteral("Falha ao recuperar arquivo da %1: \"%2\"!").arg(textoModo(), erroDe(e));
    }
    return {};
}

// The device a document reads from is its child: the document closes its
// pages before its children go, and a new load first closes the document,
// then drops the old device.
void fechaPdf(QPdfDocument& documento)
{
    documento.close();
    qDeleteAll(documento.findChildren<QIODevice*>(QString(), Qt::FindDirectChildrenOnly));
}

namespace {

// The preview folder, made private to the operator.
QString pastaDasCopias(const QString& nome)
{
    const QString pasta = pastaPrevia(nome);
    if (!QDir().mkpath(pasta))
        throw std::runtime_error(("Não é possível criar o diretório: " + pasta).toStdString());
    QFile::setPermissions(pasta, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return pasta;
}

// The document reads its pages from a copy of its own in the preview
// folder, removed as soon as it is open (the open file stays readable):
// while the viewer renders the pages of a scanned document, whose pictures
// take their full size in memory, the process no longer holds the file's
// bytes too. Where no copy can be written the bytes stay in memory.
void carregaPdf(QPdfDocument& documento, QByteArray conteudo, const QString& pasta)
{
    fechaPdf(documento);
    auto* copia = new QTemporaryFile(pasta + QStringLiteral("previa-XXXXXX.pdf"), &documento);
    if (copia->open() && copia->write(conteudo) == conteudo.size() && copia->flush() && copia->seek(0)) {
        QFile::remove(copia->fileName());
        conteudo = QByteArray();
        documento.load(copia);
        return;
    }
    delete copia;
    auto* buffer = new QBuffer(&documento);
    buffer->setData(conteudo);
    buffer->open(QIODevice::ReadOnly);
    documento.load(buffer);
}

} // namespace

ResultadoPrevia DocumentosAnexos::previsualiza(qlonglong id, QPdfDocument& documento)
{
    ResultadoPrevia r;
    Query& aux = modulo().sqlAux;
    aux.close();
    aux.setSQL(QStringLiteral("SELECT ARQUIVO_TIPO, ID_FX_ARQUIVO FROM %1 WHERE %2 = :ID")
                   .arg(descricao_.tabela, descricao_.chave));
    aux.paramByName(QStringLiteral("ID")).setValue(id);
    aux.open();
    if (aux.isEmpty()) {
        aux.close();
        return r;
    }
    const QString tipo = aux.fieldByName(QStringLiteral("ARQUIVO_TIPO")).asString().trimmed().toUpper();
    const Field& fx = aux.fieldByName(QStringLiteral("ID_FX_ARQUIVO"));
    const qlonglong idFx = fx.isNull() ? 0 : fx.asLargeInt();
    aux.close();
    // The content is held once, in the buffer the preview reads from.
    QByteArray conteudo;
    if (idFx > 0) {
        conteudo = conteudoDoServico(idFx, r.falha);
    } else {
        aux.setSQL(QStringLiteral("SELECT ARQUIVO FROM %1 WHERE %2 = :ID").arg(descricao_.tabela, descricao_.chave));
        aux.paramByName(QStringLiteral("ID")).setValue(id);
        conteudo = aux.readBlob();
    }

    // A copy under a name of our own, gone right after.
    const QString pasta = pastaDasCopias(descricao_.pastaPrevia);
    if (tipo == QStringLiteral("PDF")) {
        carregaPdf(documento, std::move(conteudo), pasta);
        r.pdf = true;
        return r;
    }
    QTemporaryFile copia(pasta + QStringLiteral("previa-XXXXXX.") + extensaoSegura(tipo));
    if (!copia.open() || copia.write(conteudo) != conteudo.size())
        throw std::runtime_error(("Não foi possível gravar a cópia do documento: " + copia.errorString()).toStdString());
    r.arquivoTemporario = copia.fileName();
    copia.close();
    return r;
}

QString DocumentosAnexos::textoFalhaPdf(const ResultadoPrevia& r) const
{
    if (descricao_.mostraFalhaDownload && !r.falha.isEmpty())
        return r.falha;
    return QStringLiteral("Não foi possivel carregar o PDF");
}

void aplicaEConfirma(ClientDataSet& ds, std::function<void(Connection::FimDaTransacao)> aposDesfecho)
{
    Connection& c = modulo().Conexao;
    if (!c.inTransaction())
        c.startTransaction();
    try {
        ds.applyUpdates(-1);
        // A commit may wait for the disk (a long document, forced writes).
        c.commit([](const std::function<void()>& commit) { emSegundoPlano(commit); });
    } catch (...) {
        if (c.inTransaction())
            c.rollback();
        ds.descartaFalhaDeGravacao(std::move(aposDesfecho));
        throw;
    }
}

// ------------------------------------------------------------------ TLS report

namespace {

struct ModuloCarregado {
    QStringList caminhos;
};

int coletaModulo(dl_phdr_info* info, size_t, void* dados)
{
    if (info->dlpi_name && *info->dlpi_name)
        static_cast<ModuloCarregado*>(dados)->caminhos << QString::fromLocal8Bit(info->dlpi_name);
    return 0;
}

// The version OpenSSL reports through the module (or the libraries it
// depends on), as four numbers; empty when it tells none.
QString versaoOpenSsl(const QString& caminho)
{
    void* h = dlopen(caminho.toLocal8Bit().constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (!h)
        return {};
    QString versao;
    using FnVersao = unsigned long (*)();
    if (auto fn = reinterpret_cast<FnVersao>(dlsym(h, "OpenSSL_version_num"))) {
        const unsigned long v = fn();
        const int maior = int((v >> 28) & 0xF), menor = int((v >> 20) & 0xFF);
        const int terceiro = maior >= 3 ? int((v >> 4) & 0xFF) : int((v >> 12) & 0xFF);
        const int quarto = maior >= 3 ? 0 : int((v >> 4) & 0xFF);
        versao = QStringLiteral("%1.%2.%3.%4").arg(maior).arg(menor).arg(terceiro).arg(quarto);
    }
    dlclose(h);
    return versao;
}

BibliotecaCarregada procura(const QStringList& carregados, const QStringList& nomes)
{
    for (const QString& nome : nomes)
        for (const QString& caminho : carregados)
            if (QFileInfo(caminho).fileName() == nome)
                return {caminho, versaoOpenSsl(caminho), true};
    return {QStringLiteral("Não encontrada"), QStringLiteral("N/A"), false};
}

} // namespace

QString InformacoesTls::status() const
{
    return ssl.encontrada || crypto.encontrada ? QStringLiteral("operacional") : QStringLiteral("não carregado");
}

QStringList InformacoesTls::linhas() const
{
    return {QStringLiteral("Informações do OpenSSL:"),
            QString(),
            QStringLiteral("Status:"),
            QStringLiteral("OpenSSL ") + status(),
            QStringLiteral("Crypto ") + status(),
            QString(),
            QStringLiteral("Versões:"),
            QStringLiteral("SSL: ") + ssl.versao,
            QStringLiteral("Crypto: ") + crypto.versao,
            QString(),
            QStringLiteral("Localização:"),
            QStringLiteral("SSL: ") + ssl.caminho,
            QStringLiteral("Crypto: ") + crypto.caminho};
}

// Only what is already loaded counts: the report loads nothing.
InformacoesTls informacoesTls()
{
    ModuloCarregado m;
    dl_iterate_phdr(coletaModulo, &m);
    InformacoesTls info;
    info.ssl = procura(m.caminhos, {QStringLiteral("libssl.so.3"), QStringLiteral("libssl.so.1.1"),
                                    QStringLiteral("libssl.so")});
    info.crypto = procura(m.caminhos, {QStringLiteral("libcrypto.so.3"), QStringLiteral("libcrypto.so.1.1"),
                                       QStringLiteral("libcrypto.so")});
    return info;
}

void mostraInformacoesTls()
{
    dialogos().mensagemPadrao(informacoesTls().linhas().join(QStringLiteral("\r\n")), mtCustom, mbOK);
}

} // namespace orvo

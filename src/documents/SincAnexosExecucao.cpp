// The synchronisation run of the attachment module: the five lists of
// stored documents, the marks, and the marked rows of one list moved to the
// service one by one, each row's own writes in one transaction.
#include "documents/SincAnexos.h"

#include "data/EventosPendentes.h"
#include "data/TrataErros.h"
#include "documents/SincAnexosInterno.h"
#include "toolkit/Mensagem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <QThreadPool>

#include <optional>
#include <stdexcept>

namespace orvo {

using namespace sinc;

namespace {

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

// The row's content written to its copy on a helper thread, over the
// run's reading connection and in its read transaction, while the row's
// service calls go on; a failure comes out of the call that waits for it
// (the file is opened here, so a copy that cannot be made stops the row
// before anything is sent). Only this thread uses the connection
// meanwhile: its select is prepared at the run's first row and kept.
class CopiaEmParalelo {
public:
    CopiaEmParalelo(QThreadPool& ajudantes, Connection& leitura, fbx::Transaction& tx, QString sql, qint64 chave,
                    const QString& caminho)
        : arquivo_(caminho)
    {
        if (!arquivo_.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw naoGravou(arquivo_);
        fim_ = Ajuda(ajudantes, [this, &leitura, &tx, sql = std::move(sql), chave] { copia(leitura, tx, sql, chave); });
    }
    ~CopiaEmParalelo() { fim_.espera(); }
    CopiaEmParalelo(const CopiaEmParalelo&) = delete;
    CopiaEmParalelo& operator=(const CopiaEmParalelo&) = delete;

    void conclui()
    {
        fim_.espera();
        if (erro_)
            std::rethrow_exception(erro_);
    }

private:
    static std::runtime_error naoGravou(const QFile& arquivo)
    {
        return std::runtime_error(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                                      .arg(arquivo.fileName(), arquivo.errorString())
                                      .toStdString());
    }

    void copia(Connection& leitura, fbx::Transaction& tx, const QString& sql, qint64 chave)
    {
        try {
            fbx::Statement& st = leitura.preparada(tx, sql);
            st.setBlobMode(fbx::BlobMode::Reference);
            st.set(0, id64(chave));
            st.execute(tx);
            if (st.fetch() && !st.isNull(0)) {
                fbx::BlobReader blob(tx, st.get(0).as<fbx::BlobId>());
                std::string parte;
                while (blob.read(parte, 1 << 16))
                    if (arquivo_.write(parte.data(), qint64(parte.size())) != qint64(parte.size()))
                        throw naoGravou(arquivo_);
                blob.close();
            }
            st.close();
            if (!arquivo_.flush())
                throw naoGravou(arquivo_);
            arquivo_.close();
        } catch (...) {
            erro_ = std::current_exception(); // read once the work is over
        }
    }

    QFile arquivo_;
    std::exception_ptr erro_;
    Ajuda fim_; // handed once the rest is there
};

std::unique_ptr<CopiaEmParalelo> comecaCopia(QThreadPool& ajudantes, Connection& leitura, fbx::Transaction& tx,
                                             const TipoAnexo& t, qint64 chave, const QString& caminho)
{
    const QString sql = QStringLiteral("select ARQUIVO from %1 where %2 = ?").arg(t.tabela, t.chave);
    return std::make_unique<CopiaEmParalelo>(ajudantes, leitura, tx, sql, chave, caminho);
}

} // namespace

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

QString ResumoSincronizacao::texto() const
{
    QString t = QStringLiteral("Enviados: %1 | Aproveitados: %2 | Ignorados: %3 | Com falha: %4")
                    .arg(enviados)
                    .arg(aproveitados)
                    .arg(ignorados)
                    .arg(falhas);
    if (!mantidos.isEmpty()) {
        t += QStringLiteral("\rMantidos no banco de dados: %1").arg(mantidos.size());
        for (const QString& m : mantidos)
            t += QStringLiteral("\r- ") + m;
    }
    if (!registroComFalha.isEmpty())
        t += QStringLiteral("\rRegistro com falha: ") + registroComFalha;
    return t;
}

TdmSincAnexos::EmExecucao::EmExecucao(TdmSincAnexos& modulo) : m(modulo)
{
    m.emExecucao_ = true;
    m.homologacao_.reset();
    m.anosAusentes_.clear();
    m.tabelasVistas_.clear();
    m.colunasVistas_.clear();
    m.anosDoTipo_.clear();
    m.pastaCopia_.clear();
    m.esquecePreparadas();
    if (!m.ajudantes_) {
        m.ajudantes_ = std::make_unique<QThreadPool>();
        // Every piece of work that waits for another gets a thread at once:
        // a row's years (those since 2000), its copy and the next row's.
        m.ajudantes_->setMaxThreadCount(64);
    }
}

TdmSincAnexos::EmExecucao::~EmExecucao()
{
    m.emExecucao_ = false;
    m.homologacao_.reset();
    m.pastaCopia_.clear();
    m.esquecePreparadas();
    m.encerraLeitura();
    try {
        m.leitura_.disconnect();
    } catch (...) {
        // It only read.
    }
    // The other years' files are let go (each copy was committed by itself).
    for (auto& [ano, c] : m.conexoesAnos_) {
        try {
            c->disconnect();
        } catch (...) {
            // Nothing of it is pending.
        }
    }
}

namespace {

// A row's own writes (the identifiers, the clearing) go in one transaction
// of the data module's connection, committed once the row is done. A row
// that fails half way commits what it did: each statement is whole, and the
// identifiers of what reached the service must stay. A program killed in
// the middle leaves the row as it was before it, and so does one asked to
// end (its transfers cut short): the next run takes the row over.
class TransacaoDaLinha {
public:
    explicit TransacaoDaLinha(Connection& c) : c_(c)
    {
        if (!c_.inTransaction()) {
            c_.startTransaction();
            propria_ = true;
        }
    }
    ~TransacaoDaLinha()
    {
        if (!propria_)
            return;
        try {
            if (paradaPedida())
                c_.rollback();
            else
                c_.commit();
        } catch (const std::exception&) {
            try {
                c_.rollback();
            } catch (const std::exception&) {
                // The connection is gone; the row is as it was.
            }
        }
    }
    TransacaoDaLinha(const TransacaoDaLinha&) = delete;
    TransacaoDaLinha& operator=(const TransacaoDaLinha&) = delete;

    void confirma()
    {
        if (propria_) {
            propria_ = false;
            c_.commit();
        }
    }

private:
    Connection& c_;
    bool propria_ = false;
};

} // namespace

struct TdmSincAnexos::Preparada {
    std::optional<IdsAnexo> seguinte;
    LinhaAux linha;
    QString copia;
    // None yet while the row before it uses the copy's name.
    std::unique_ptr<CopiaEmParalelo> emCopia;
    std::exception_ptr erro; // raised while the row was read: the row's own failure
    bool entregue = false;   // handed to its row, which decides about its copy

    Preparada() = default;
    Preparada(const Preparada&) = delete;
    Preparada& operator=(const Preparada&) = delete;
    // A row read ahead that the run does not reach leaves no copy.
    ~Preparada()
    {
        if (entregue || !emCopia)
            return;
        emCopia.reset();
        QFile::remove(copia);
    }
};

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
    // A row read and its copy begun while the row before it was finishing.
    std::unique_ptr<Preparada> proxima;
    // The copies of the damaged rows skipped: a run that stops at a failing
    // row leaves nothing of them behind (unless copies were asked for).
    QStringList copiasIgnoradas;
    const auto semProxima = qScopeGuard([&] {
        proxima.reset();
        enquantoGravam_ = {};
    });
    for (int i = 0; i < total; ++i) {
        const Marcada& m = linhas[size_t(i)];
        if (vLbCont)
            vLbCont->setText(QStringLiteral("%1 de %2 - %3").arg(i + 1).arg(total).arg(m.progresso));
        if (vPB) {
            vPB->setMaximum(total);
            vPB->setValue(i + 1);
        }
        processaEventosPendentes();
        // The program is ending: the rows done are committed, the next is
        // not begun.
        if (paradaPedida()) {
            resumo_.interrompida = true;
            break;
        }
        try {
            reabreLigacaoPerdida();
            std::unique_ptr<Preparada> p = std::move(proxima);
            if (!p)
                p = prepara(*t, m);
            if (i + 1 < total)
                enquantoGravam_ = [this, t, &proxima, &seguinte = linhas[size_t(i + 1)], emUso = p->copia] {
                    if (!paradaPedida())
                        proxima = prepara(*t, seguinte, emUso);
                };
            const Desfecho d = sincronizaLinha(*t, m, *p);
            enquantoGravam_ = {};
            switch (d) {
            case Desfecho::Enviado: ++resumo_.enviados; break;
            case Desfecho::Aproveitado: ++resumo_.aproveitados; break;
            case Desfecho::Ignorado:
                ++resumo_.ignorados;
                copiasIgnoradas << p->copia;
                break;
            case Desfecho::Mantido: break; // named, with its reason, in the kept list
            }
        } catch (const std::exception& e) {
            if (paradaPedida()) { // cut short by the end: left as a kill leaves it
                resumo_.interrompida = true;
                break;
            }
            ++resumo_.falhas;
            resumo_.registroComFalha = QStringLiteral("%1 (chave %2)").arg(m.progresso).arg(m.chave);
            MsgErro = dynamic_cast<const ParadaDanificado*>(&e) ? textoDe(e) : t->falhaExecucao + textoDe(e);
            break;
        }
    }
    if (resumo_.falhas > 0 && !CopiaAnexo)
        for (const QString& copia : copiasIgnoradas)
            QFile::remove(copia);
    // A kept row ends on the service too (under the file published there).
    const bool sincronizou = !resumo_.interrompida && resumo_.falhas == 0
        && resumo_.enviados + resumo_.aproveitados + int(resumo_.mantidos.size()) > 0;
    if (resumo_.interrompida)
        MsgErro = QStringLiteral("A sincronização foi interrompida pelo encerramento do programa.\r\r") + resumo_.texto();
    else if (resumo_.falhas > 0)
        MsgErro += QStringLiteral("\r\r") + resumo_.texto();
    else if (!sincronizou)
        MsgErro = QStringLiteral("Nenhum anexo foi sincronizado.\r\r") + resumo_.texto();
    return sincronizou;
}

// The row's next-year identifiers, the row itself and its copy begun,
// unless the copy's name is the one still in use (rows of one contract
// number share it): that copy begins at the row's turn. What fails is kept
// for the row, which raises it when it is handled.
std::unique_ptr<TdmSincAnexos::Preparada> TdmSincAnexos::prepara(const TipoAnexo& t, const Marcada& m,
                                                                 const QString& copiaEmUso)
{
    auto p = std::make_unique<Preparada>();
    try {
        if (m.sinc != kSim)
            p->seguinte = ImportarIdsExercicioSeguinte(exercicioAtual() + 1, m.chave, t);
        p->linha = carregaLinhaDaExecucao(t, m.chave);
        if (!p->linha.carregada)
            throw std::runtime_error(
                QStringLiteral("O registro %1 não está mais em %2.").arg(m.chave).arg(t.tabela).toStdString());
        p->copia = caminhoDaCopia(t, p->linha);
        if (p->copia != copiaEmUso)
            p->emCopia = comecaCopia(*ajudantes_, leitura_, transacaoDaLeitura(), t, m.chave, p->copia);
    } catch (...) {
        p->erro = std::current_exception();
    }
    return p;
}

// One marked row: its identifiers from the next year or the service, the
// older years given them, its copy, and its clearing. Whatever fails, the
// row keeps its document.
TdmSincAnexos::Desfecho TdmSincAnexos::sincronizaLinha(const TipoAnexo& t, const Marcada& m, Preparada& p)
{
    p.entregue = true;
    if (p.erro)
        std::rethrow_exception(p.erro);
    linha_ = p.linha;
    const std::optional<IdsAnexo> seguinte = p.seguinte;
    // The row's own file decides; the module's field keeps the last
    // positive one across rows and runs.
    IdsAnexo ids = idsDaLinha();
    qint64 arquivo = ids.arquivo.value_or(0);
    if (arquivo > 0)
        LIdFluxoArquivo = arquivo;

    // The copy is written while the row's transaction starts and its
    // registration goes to the service; the upload waits for it. Declared
    // after the guard that may delete the copy: it ends first.
    const QString copia = p.copia;
    std::optional<TransacaoDaLinha> transacao;
    std::optional<CopiaTemporaria> guarda;
    const std::unique_ptr<CopiaEmParalelo> emCopia =
        p.emCopia ? std::move(p.emCopia) : comecaCopia(*ajudantes_, leitura_, transacaoDaLeitura(), t, m.chave, copia);
    transacao.emplace(dados().Conexao);
    antesDoEnvio_ = [&emCopia] { emCopia->conclui(); };
    const auto semEspera = qScopeGuard([this] { antesDoEnvio_ = {}; });
    if (linha_.tamanho <= kTamanhoDanificado) {
        emCopia->conclui(); // the damaged document's copy stays, unless the run fails later

        const QString texto = t.textoDanificado(linha_.danificado.trimmed());
        if (t.paraNoDanificado)
            throw ParadaDanificado(texto);
        if (!paradaPedida())
            Mensagem(texto, mtInformation, mbOK);
        return Desfecho::Ignorado;
    }
    guarda.emplace(copia, CopiaAnexo);
    // The older years' transactions start meanwhile; ended with the row.
    abreAnosDaLinha(t);
    const auto fechaAnos = qScopeGuard([this] { fechaAnosDaLinha(); });

    Desfecho desfecho = Desfecho::Aproveitado;
    bool confirmado = false; // the service holds this very content
    if (arquivo <= 0 && seguinte && seguinte->arquivo.value_or(0) > 0) {
        gravaIdsImportados(t, m.chave, *seguinte);
        ids = *seguinte;
        arquivo = *ids.arquivo;
    } else if (arquivo <= 0) {
        enviaDocumento(arquivo, copia, t, m.chave, false); // the older years take its identifiers there
        confirmado = true;
        if (!envioAproveitado_)
            desfecho = Desfecho::Enviado;
    }
    // A row that was on the service already, or whose copy an earlier run
    // could not finish, links its older years now. The next row is read
    // meanwhile, on the reading connection this row's copy uses: the copy
    // ends first (an upload waited for it already).
    if (!confirmado && ids.pasta && ids.cadastro) {
        emCopia->conclui();
        copiaAosAnosAnteriores(t, m.chave, ids);
    }
    LIdFluxoArquivo = arquivo;
    emCopia->conclui();
    if (ExcluiAnexos) {
        QString diferenca;
        if (confirmado || confirmaNoServico(arquivo, copia, diferenca) == Confirmacao::Mesmo) {
            limpaAnexo(t, m.chave, arquivo);
        } else {
            resumo_.mantidos << QStringLiteral("%1 (chave %2): %3").arg(m.progresso).arg(m.chave).arg(diferenca);
            desfecho = Desfecho::Mantido;
        }
    }
    transacao->confirma();
    return desfecho;
}

// The work row read by a statement kept for the run, in its read
// transaction; not loaded when it is not there.
TdmSincAnexos::LinhaAux TdmSincAnexos::carregaLinhaDaExecucao(const TipoAnexo& t, qint64 chave)
{
    const QString sql = QStringLiteral("select %1, ID_FX_PASTA, ID_ANEXOS, ID_FX_ARQUIVO, ARQUIVO_DESCRICAO, ARQUIVO_TIPO, "
                                       "%2, %3, OCTET_LENGTH(ARQUIVO) from %4 where %1 = ?")
                            .arg(t.chave, t.campoCopia, t.campoDanificado, t.tabela);
    LinhaAux linha;
    fbx::Transaction& tx = transacaoDaLeitura();
    fbx::Statement& st = leitura_.preparada(tx, sql);
    st.set(0, id64(chave));
    st.execute(tx);
    if (!st.fetch()) {
        st.close();
        return linha;
    }
    linha.carregada = true;
    linha.chave = st.get(0).toInt64();
    linha.chaveTexto = textoDe(st.get(0)).trimmed();
    linha.ids = {idDe(st.get(1)), idDe(st.get(2)), idDe(st.get(3))};
    linha.descricao = textoDe(st.get(4));
    linha.tipo = textoDe(st.get(5));
    linha.copia = textoDe(st.get(6));
    linha.danificado = textoDe(st.get(7));
    linha.tamanho = st.isNull(8) ? 0 : st.get(8).toInt64();
    st.close();
    return linha;
}

// The next year's identifiers of the row when that year has sent its
// document; read in a read-only transaction (the run writes nothing there).
std::optional<IdsAnexo> TdmSincAnexos::ImportarIdsExercicioSeguinte(int ano, qint64 chave, const TipoAnexo& t)
{
    try {
        Connection* c = conexaoDoExercicio(ano);
        if (!c)
            return std::nullopt;
        fbx::Transaction tx = c->attachment().startTransaction(fbx::TxOptions::readOnlyCommitted());
        fbx::Statement& st = c->preparada(
            tx, QStringLiteral("SELECT ID_FX_PASTA, ID_ANEXOS, ID_FX_ARQUIVO, SINC_ARQ, EXC_ARQ from %1 where %2 = ?")
                    .arg(t.tabela, t.chave));
        st.set(0, id64(chave));
        st.execute(tx);
        if (!st.fetch())
            return std::nullopt;
        const IdsAnexo ids{idDe(st.get(0)), idDe(st.get(1)), idDe(st.get(2))};
        const bool sincronizado = textoDe(st.get(3)) == kSim;
        st.close();
        tx.commit();
        if (!sincronizado)
            return std::nullopt;
        return ids;
    } catch (const std::exception&) {
        return std::nullopt; // the next year is only a help
    }
}

void TdmSincAnexos::gravaIdsImportados(const TipoAnexo& t, qint64 chave, const IdsAnexo& ids)
{
    executa(dados().Conexao,
            QStringLiteral("update %1 set ID_FX_PASTA = ?, ID_ANEXOS = ?, ID_FX_ARQUIVO = ?, SINC_ARQ = 'S' where %2 = ?")
                .arg(t.tabela, t.chave),
            {idOuNulo(ids.pasta), idOuNulo(ids.cadastro), idOuNulo(ids.arquivo), id64(chave)});
}

// The row's copy: its folder made, its path named from the row.
QString TdmSincAnexos::caminhoDaCopia(const TipoAnexo& t, const LinhaAux& linha)
{
    if (pastaCopia_.isEmpty())
        pastaCopia_ = PastaAnexosCopia(); // once per run
    const QString raiz = pastaCopia_;
    const QString base = raiz + QDir::separator() + t.subPastaCopia;
    QString chaveCopia = linha.copia;
    chaveCopia.replace(QLatin1Char(' '), QLatin1Char('_')).replace(QLatin1Char('/'), QLatin1Char('-'));
    chaveCopia.replace(QLatin1Char('\\'), QLatin1Char('-'));
    const QString pasta = base + QDir::separator() + chaveCopia;
    exigeDentro(base, pasta, true);
    if (!QDir().mkpath(pasta))
        throw CaminhoError(("Não é possível criar o diretório: " + pasta).toStdString());
    const QString nome = NomeArquivoCopia(linha.descricao, linha.tipo);
    const QString caminho = pasta + QDir::separator() + nome;
    exigeDentro(pasta, caminho, false);
    return caminho;
}

// A server that went away between two rows took every link with it: the
// next row finds it out before it begins (one round trip) and reopens the
// data module's connection, so that the run goes on; the run's other
// connections then reopen by themselves at their next use, and the read
// transaction is renewed. The reconnection the lost link queued for the
// application's handler finds nothing left to do.
void TdmSincAnexos::reabreLigacaoPerdida()
{
    Connection& c = dados().Conexao;
    if (!c.connected() || c.inTransaction() || c.attachment().ping())
        return;
    c.disconnect();
    c.connect();
}

// The run's own connection for its reads, beside the data module's
// connection, made at the first row and made again when a server that
// went away took its link.
Connection& TdmSincAnexos::leituraDaExecucao()
{
    if (!leitura_.connected()) {
        const fbx::ConnectParams& p = dados().Conexao.attachment().params();
        leitura_.params() = QStringList{QStringLiteral("Database=") + QString::fromStdString(p.database),
                                        QStringLiteral("User_Name=") + QString::fromStdString(p.user),
                                        QStringLiteral("Password=") + QString::fromStdString(p.password),
                                        QStringLiteral("RoleName=") + QString::fromStdString(p.role),
                                        QStringLiteral("CharacterSet=") + QString::fromStdString(p.charset)};
    }
    leitura_.connect();
    return leitura_;
}

// The run's read transaction: started at its first read, and renewed once
// it is old (as the connection's shared read is) or a link of the program
// was lost. Called on the run's thread while no copy is being written.
fbx::Transaction& TdmSincAnexos::transacaoDaLeitura()
{
    constexpr std::chrono::seconds kIdadeMaxima{30};
    const uint64_t perdas = ligacoesPerdidas(); // before the link is looked at
    if (leituraTx_
        && (!leituraTx_->active() || perdas != perdasNaLeitura_
            || std::chrono::steady_clock::now() - leituraDesde_ > kIdadeMaxima))
        encerraLeitura();
    // Ended before: a lost link is reopened here, and its transaction with it.
    Connection& c = leituraDaExecucao();
    if (!leituraTx_) {
        perdasNaLeitura_ = perdas;
        leituraTx_ = c.attachment().startTransaction(fbx::TxOptions::readOnlyCommitted());
        leituraDesde_ = std::chrono::steady_clock::now();
    }
    return *leituraTx_;
}

void TdmSincAnexos::encerraLeitura()
{
    std::optional<fbx::Transaction> tx;
    tx.swap(leituraTx_);
    try {
        if (tx && tx->active())
            tx->commit();
    } catch (...) {
        // It only read; a lost link is for the next read to report.
    }
}

// A file this run did not upload counts as on the service only when the
// service gives back the blob's very bytes. Nothing given back stops the
// run; another content (the record's file was replaced on the service
// since, or the service holds something else) keeps the blob, and the
// difference is told.
TdmSincAnexos::Confirmacao TdmSincAnexos::confirmaNoServico(qint64 idArquivo, const QString& copia, QString& diferenca)
{
    const std::unique_ptr<QIODevice> conteudo = fluxo().DownloadArquivo(idArquivo);
    const qint64 noBanco = QFileInfo(copia).size();
    if (!conteudo)
        throw std::runtime_error(QStringLiteral("O arquivo %1 não foi confirmado pelo serviço (0 bytes no serviço, %2 no "
                                                "banco de dados); o anexo foi mantido no banco de dados.")
                                     .arg(idArquivo)
                                     .arg(noBanco)
                                     .toStdString());
    if (mesmoConteudo(*conteudo, copia))
        return Confirmacao::Mesmo;
    diferenca = QStringLiteral("o arquivo %1 do serviço não é este anexo (%2 bytes no serviço, %3 no banco de dados); "
                               "o anexo foi mantido no banco de dados")
                    .arg(idArquivo)
                    .arg(conteudo->size())
                    .arg(noBanco);
    return Confirmacao::Diferente;
}

// Only while the row still names that file: a file replaced meanwhile
// (the acts screen, another station) is not the one confirmed.
void TdmSincAnexos::limpaAnexo(const TipoAnexo& t, qint64 chave, qint64 idArquivo)
{
    const int64_t n = executa(dados().Conexao,
                              QStringLiteral("update %1 set ARQUIVO = NULL, EXC_ARQ = 'S' where %2 = ? and ID_FX_ARQUIVO = ?")
                                  .arg(t.tabela, t.chave),
                              {id64(chave), id64(idArquivo)});
    if (n != 1)
        throw std::runtime_error(
            QStringLiteral("O anexo do registro %1 não foi limpo: o registro mudou durante a sincronização.")
                .arg(chave)
                .toStdString());
}

} // namespace orvo

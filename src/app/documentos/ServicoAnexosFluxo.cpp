/*
 * Carries out the attachment operations of a document screen: uploads go to a module that each
 * service object owns, removals and downloads to the integration object held by the data module.
 * The module keeps the identifiers of its last call, so identificadores() has to be read before
 * the next upload.
 */
#include "app/documentos/ServicoAnexosFluxo.h"

#include "app/shell/Principal.h"
#include "data/Espera.h"
#include "documents/FluxoOrvo.h"
#include "documents/SincAnexos.h"
#include "documents/SincronizaAnexos.h"

#include <stdexcept>

namespace orvo {

namespace {

// Looked up at each call instead of being kept, and throws with a message naming the attachment
// mode when there is no integration object.
TFluxoOrvo& fluxo()
{
    Tdm* d = dm();
    if (!d || !d->FluxoOrvo)
        throw std::runtime_error(QStringLiteral("A integração com %1 não está disponível nesta estação.")
                                     .arg(textoModoAnexo(d ? d->ModoAnexo() : TModoTrabalhoAnexo::DocumentoAPIviaOrvo))
                                     .toStdString());
    return *d->FluxoOrvo;
}

} // namespace

// The module is not the screen's child: the screen owns this object, which
// owns the module.
ServicoAnexosFluxo::ServicoAnexosFluxo(QObject*) : modulo_(std::make_unique<TdmSincAnexos>()) {}

ServicoAnexosFluxo::~ServicoAnexosFluxo() = default;

qlonglong ServicoAnexosFluxo::HabilitaDocumento(const QString& vCaminhoPdf, const QString& vAnexo, qlonglong vID,
                                                bool vDireto)
{
    qint64 id = 0;
    modulo_->HabilitaDocumento(id, vCaminhoPdf, vAnexo, vID, vDireto);
    return id;
}

bool ServicoAnexosFluxo::RemoverArquivo(qlonglong idArquivo, QString& mensagem)
{
    return fluxo().RemoverArquivo(mensagem, idArquivo);
}

// The download may be long: the wait window is up meanwhile, and its
// "Cancelar" stops it.
std::optional<QByteArray> ServicoAnexosFluxo::DownloadArquivo(qlonglong idArquivo)
{
    // Opens the wait window only if none is up and closes only the one it opened, so a caller's
    // own window stays. The destructor also runs when the download throws.
    struct Espera {
        bool abriu = !esperaVisivel();
        Espera()
        {
            if (abriu)
                mostraEspera(true, QStringLiteral("Baixando anexo da API..."), 0, 0);
        }
        ~Espera()
        {
            if (abriu)
                mostraEspera(false, QString(), 0, 0);
        }
    } espera;
    const std::unique_ptr<QIODevice> conteudo = fluxo().DownloadArquivo(idArquivo);
    // No device means no content was obtained, which the caller can tell from an empty file: that
    // one gives an empty array.
    if (!conteudo)
        return std::nullopt;
    return conteudo->readAll();
}

void ServicoAnexosFluxo::definirDescricaoAto(const QString& FAtoDesc)
{
    modulo_->FAtoDesc = FAtoDesc;
}

// What the module's last call reused or obtained.
ServicoAnexos::Identificadores ServicoAnexosFluxo::identificadores() const
{
    return {modulo_->vID_FX_PASTA, modulo_->vID_ANEXOS, modulo_->vID_FX_ARQUIVO};
}

void instalaIntegracaoAnexos()
{
    // The integration object is checked each time a service is requested, not when the factory is
    // installed.
    definirFabricaServicoAnexos([](QObject* dono) -> std::unique_ptr<ServicoAnexos> {
        Tdm* d = dm();
        if (!d || !d->FluxoOrvo)
            return nullptr;
        return std::make_unique<ServicoAnexosFluxo>(dono);
    });
    integracaoPrincipal().abreSincronizacao = abreSincronizaAnexos;
}

} // namespace orvo

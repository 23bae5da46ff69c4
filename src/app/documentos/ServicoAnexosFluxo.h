#pragma once
// The document screens' service side in service mode: the screen's
// attachment module uploads (and writes the identifiers back), the
// integration object previews and removes. Installed by the program.
#include "app/documentos/DocumentosAnexos.h"

#include <memory>

class QObject;
class QWidget;

namespace orvo {

class TdmSincAnexos;

class ServicoAnexosFluxo : public ServicoAnexos {
public:
    explicit ServicoAnexosFluxo(QObject* dono);
    ~ServicoAnexosFluxo() override;

    qlonglong HabilitaDocumento(const QString& vCaminhoPdf, const QString& vAnexo, qlonglong vID, bool vDireto) override;
    bool RemoverArquivo(qlonglong idArquivo, QString& mensagem) override;
    std::optional<QByteArray> DownloadArquivo(qlonglong idArquivo) override;
    void definirDescricaoAto(const QString& FAtoDesc) override;
    Identificadores identificadores() const override;

    TdmSincAnexos& modulo() { return *modulo_; }

private:
    std::unique_ptr<TdmSincAnexos> modulo_;
};

// The document screens get the service side while the data module holds
// an integration object; "Sincronizar Arquivos(API)" opens the
// synchronisation screen.
void instalaIntegracaoAnexos();

} // namespace orvo

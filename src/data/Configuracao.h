#pragma once
// The program's own settings file: credentials, keys and hosts that must not
// live in the suite's ORVO.INI nor in the code. Every key and its default is
// declared here, in one place.
//
// The file is QUORVANE_SETTINGS when that variable is set, else
// "quorvane.conf" in the program's folder (see PastaDoExecutavel). It must
// not be readable by other users: such a file is refused.
#include <QString>

namespace orvo {

struct Configuracao {
    // Suite database account (every connection to the suite's database).
    QString usuarioBanco = QStringLiteral("ZelqOrvo8");
    QString senhaBanco;
    // The Firebird server administrator's password (maintenance toolbox:
    // user list and server folder); no built-in value.
    QString senhaAdministradorFirebird;
    // Payroll databases' account (connection test of the payroll screen).
    QString usuarioFolha = QStringLiteral("nzaggyfm");
    QString senhaFolha;
    // The suite's scrambler key (user codes and permission strings); it must
    // equal the suite's own, so it has no value of ours.
    QString chaveCriptografia;
    // Installer's Windows domain: users of that domain get the per-user
    // settings folder of their installation (terminal servers).
    QString dominioInstalador;
    // Whom the operator calls when the database is found damaged (section
    // "instalacao", key "contato_suporte"); it ends that message.
    QString contatoSuporte = QStringLiteral("seu representante ou o suporte técnico.");

    // Document-flow service (section "quillbox"): the fallback account, sent
    // with Basic authentication when no operator is signed in, only over
    // verified TLS to the configured address; no built-in value.
    QString quillboxUsuarioReserva;
    QString quillboxSenhaReserva;
    // Debug settings of the integration object (section "quillbox_debug"):
    // staging host, login and password, and the staging registration and
    // folder of the cancellation log.
    QString quillboxDebugHost;
    QString quillboxDebugLogin;
    QString quillboxDebugSenha;
    QString quillboxDebugIdCadastroCancel;
    QString quillboxDebugIdPastaCancel;
    // A CA file trusted by the HTTPS clients besides the system's (section
    // "rede", key "arquivo_ca").
    QString arquivoCAExtra;
    // Analytics collector (section "analytics"): the measurement id and the
    // collector's https base address; either one blank turns analytics off.
    QString analyticsIdMedicao;
    QString analyticsEndereco;
    // Largest JSON answer of a service that is read, in MB (section "rede",
    // key "limite_resposta_json_mb"); file downloads go to disk and have
    // their own cap.
    int limiteRespostaJsonMB = 64;
    // Largest file downloaded from a service, in MB (section "rede", key
    // "limite_download_mb"); a download also stops past the size the
    // service listed for the file.
    int limiteDownloadMB = 1024;

    // Loads the settings file (missing file: defaults). Throws IniError.
    static Configuracao carregar();
    static QString caminhoArquivo();
    // Writes a settings file readable only by its owner and group.
    static void gravar(const QString& path, const Configuracao& c);
};

// The settings in force; loaded on first use. Tests may replace them.
const Configuracao& configuracao();
void definirConfiguracao(const Configuracao& c);
void recarregarConfiguracao();

} // namespace orvo

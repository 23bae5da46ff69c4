#pragma once
// The file manager's window against the fake service: a registration with
// its main folder, two sub folders and files, a window-mode file manager
// made the way the program makes it, the boxes answered by the scripted
// dialogs, and a driver that runs a test's steps while the window is up.
#include "FileServerFixture.h"

#include "documents/FileManagerController.h"
#include "documents/FileManagerDragDrop.h"
#include "documents/FileManagerFrames.h"
#include "documents/FileManagerWindow.h"
#include "toolkit/Dialogos.h"

#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace orvo::test {

// Starts the window with `abre` (which returns once the window has closed:
// it is modal) and runs the steps while it is up; then closes it. False
// when the window never came up.
inline bool comJanela(const std::function<TFrmFileControl*()>& janela, const std::function<void()>& abre,
                      const std::function<void(TFrmFileControl&)>& passos)
{
    bool rodou = false;
    QTimer vigia;
    vigia.setInterval(1);
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        TFrmFileControl* w = janela();
        if (rodou || !w || !w->isVisible() || QApplication::activeModalWidget() != w)
            return;
        rodou = true;
        vigia.stop();
        passos(*w);
        if (TFrmFileControl* aberta = janela())
            aberta->close();
    });
    vigia.start();
    abre();
    return rodou;
}

// The main thread's events, deferred deletes included.
inline void esvazia()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The texts of the message boxes shown so far.
inline QStringList mensagens(DialogosRoteirizados& d)
{
    QStringList out;
    for (const auto& c : d.chamadas())
        if (c.tipo == DialogosRoteirizados::Tipo::Padrao)
            out << c.texto;
    return out;
}

inline FakeJson permissoes(bool sim = true)
{
    const char* v = sim ? "S" : "N";
    return FakeJson{{"alterar_pas", v}, {"excluir_pas", v}, {"abrir_pas", v}, {"criar_pas", v}, {"upload_pas", v}};
}

class FileManagerWindowFixture : public FileServerFixture {
protected:
    void SetUp() override
    {
        FileServerFixture::SetUp();
        token = signIn();
        cad = fake.addCadastro("TRANSP_CONTRATOS", "ORVO", "CONTRATO_12");
        raiz = fake.addPasta(cad, "Contrato 12", true);
        fake.setPasta(raiz, permissoes());
        atas = fake.addPasta(cad, "Atas", false, raiz);
        FakeJson a = permissoes();
        a["dta_inc_pas"] = "2024-03-05T10:00:00";
        fake.setPasta(atas, a);
        reservada = fake.addPasta(cad, "Reservada", false, raiz);
        fake.setPasta(reservada, permissoes(false));
        contrato = arquivo(raiz, "contrato.pdf", "%PDF-1.4 contrato", "Contrato assinado");
        ata = arquivo(atas, "ata.pdf", "%PDF-1.4 ata", "Ata da sessão");
        gerenciador = TFileManagerUtils::GetNew(5, false);
        janelaFm = dynamic_cast<TFileManager*>(gerenciador.get());
        ASSERT_NE(janelaFm, nullptr);
    }

    void TearDown() override
    {
        janelaFm = nullptr;
        gerenciador.reset();
        esvazia();
        FileServerFixture::TearDown();
    }

    int64_t arquivo(int64_t pasta, const std::string& nome, const std::string& conteudo, const std::string& descricao)
    {
        const int64_t id = fake.addArquivo(pasta, nome, conteudo);
        fake.setArquivo(id, FakeJson{{"descricao_arq", descricao}, {"tamanho_arq", conteudo.size()},
                                     {"download_arq", "S"}, {"alterar_arq", "S"}, {"excluir_arq", "S"},
                                     {"dta_inc_arq", "2024-04-10T09:30:00"}});
        return id;
    }

    // Opens the window on the registration (in its main folder unless a
    // folder is given) and runs the steps while it is up.
    bool naJanela(const std::function<void(TFrmFileControl&)>& passos, const QString& pasta = {})
    {
        return comJanela([this] { return janelaFm->FileControl(); },
                         [&] { janelaFm->Start(QString::number(cad), pasta); }, passos);
    }

    // What the list shows: each row's name, in order.
    static QStringList linhas(const TFrmFileControl& w)
    {
        QStringList out;
        for (QWidget* row : w.Linhas()) {
            if (auto* p = qobject_cast<TFramePasta*>(row))
                out << QStringLiteral("[%1]").arg(p->lblFolderName->text());
            else if (auto* a = qobject_cast<TFrameArquivo*>(row))
                out << a->lblFileName->text();
        }
        return out;
    }

    template <class Row>
    static Row* linha(const TFrmFileControl& w, const QString& nome)
    {
        for (QWidget* row : w.Linhas())
            if (auto* r = qobject_cast<Row*>(row)) {
                if constexpr (std::is_same_v<Row, TFramePasta>) {
                    if (r->lblFolderName->text() == nome)
                        return r;
                } else if (r->lblFileName->text() == nome) {
                    return r;
                }
            }
        return nullptr;
    }

    static QStringList pendentes(const TFrmFileControl& w)
    {
        QStringList out;
        for (TFrameFileUpload* row : w.FilesList())
            out << row->NomeExibido();
        return out;
    }

    // Files dropped from the desktop on the upload tab's drop zone.
    static void solta(TFrmFileControl& w, const QStringList& paths)
    {
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << (p.startsWith(QLatin1String("https://")) ? QUrl(p) : QUrl::fromLocalFile(p));
        QMimeData dados;
        dados.setUrls(urls);
        QDragEnterEvent entra(QPoint(20, 20), Qt::CopyAction, &dados, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.DragDropArea(), &entra);
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &dados, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.DragDropArea(), &drop);
    }

    static void passaPor(QWidget* row)
    {
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(row, &e);
    }

    // The next input form answered with a text and "Salvar" (nullopt: "Cancelar").
    void responde(const std::optional<QString>& texto)
    {
        caixas->responderFormulario([texto](QDialog& form) {
            auto* edit = form.findChild<QLineEdit*>(QStringLiteral("edtDescricao"));
            if (!texto)
                return false;
            edit->setText(*texto);
            return true;
        });
    }

    DialogosDeTeste caixas;
    FileManagerPtr gerenciador;
    TFileManager* janelaFm = nullptr;
    int64_t cad = 0, raiz = 0, atas = 0, reservada = 0, contrato = 0, ata = 0;
};

} // namespace orvo::test

// The dialog facade: every box goes through the dialog seam with the
// application's title, message and input boxes block the main window while
// they are up, file filters become Qt name filters; and the check dialog.
#include "periphery_support.h"

#include "toolkit/BlockUI.h"
#include "toolkit/CheckDialog.h"
#include "toolkit/DialogsFactory.h"
#include "toolkit/Dialogos.h"

#include <QCheckBox>
#include <QLabel>
#include <QDir>
#include <QPushButton>

#include <stdexcept>

using namespace orvo;
using namespace periphery;
using Tipo = DialogosRoteirizados::Tipo;

namespace {

// What the main window looked like while a box was up.
struct Bloqueio {
    // Stays false when the hook never runs, so a box that skipped the dialog seam fails the later
    // check instead of passing by accident.
    bool coberta = false;
    QRect area;
};

// Walks the window's children at any depth and reports the first overlay that is visible. A hidden
// overlay does not count as a block, and with none visible the caller gets false and a null
// rectangle.
Bloqueio bloqueioDe(const QWidget& principal)
{
    for (auto* o : principal.findChildren<TBlockUIOverlay*>())
        if (o->isVisible())
            return {true, o->geometry()};
    return {};
}

// Stricter than bloqueioDe: a hidden overlay still counts, so the tests using this ask for the
// overlay to be gone from the window's children and not merely out of sight.
bool algumOverlay(const QWidget& principal)
{
    return !principal.findChildren<TBlockUIOverlay*>().isEmpty();
}

} // namespace

TEST(TDialogs, MessageBoxesCarryTheTitleTheirKindAndBlockTheMainWindow)
{
    AppTitle titulo;
    auto principal = showMainWindow();
    // Confirm is the one row that expects a default button, mbYes; the others expect the zero
    // TMsgDlgBtn. An input box is expected to record mtCustom and an empty button set.
    struct Caso {
        const char* nome;
        std::function<void()> chamada;
        TMsgDlgType tipo;
        TMsgDlgButtons botoes;
        TMsgDlgBtn padrao;
    };
    const Caso casos[] = {
        {"Confirm", [] { TDialogs::Confirm("Excluir a pasta?"); }, mtConfirmation, mbYes | mbNo, mbYes},
        {"Error", [] { TDialogs::Error("Excluir a pasta?", true); }, mtError, mbOK, TMsgDlgBtn(0)},
        {"Warning", [] { TDialogs::Warning("Excluir a pasta?"); }, mtWarning, mbOK, TMsgDlgBtn(0)},
        {"Info", [] { TDialogs::Info("Excluir a pasta?"); }, mtInformation, mbOK, TMsgDlgBtn(0)},
        {"InputBox", [] { TDialogs::InputBox("Excluir a pasta?", "x"); }, mtCustom, {}, TMsgDlgBtn(0)},
    };
    for (const Caso& c : casos) {
        DialogosDeTeste fake;
        Bloqueio durante;
        // The block is gone once the call returns, so its state has to be captured from the hook,
        // while the box is still up.
        fake->aoMostrar = [&](const auto&) { durante = bloqueioDe(*principal); };
        c.chamada();
        ASSERT_EQ(fake->chamadas().size(), 1u) << c.nome;
        const auto& chamada = fake->chamadas().front();
        EXPECT_EQ(chamada.texto, "Excluir a pasta?") << c.nome;
        EXPECT_EQ(chamada.titulo, "QUORVANE") << c.nome;
        EXPECT_EQ(chamada.tipoMensagem, c.tipo) << c.nome;
        EXPECT_EQ(chamada.botoes, c.botoes) << c.nome;
        EXPECT_EQ(chamada.padrao, c.padrao) << c.nome;
        EXPECT_TRUE(durante.coberta) << c.nome;
        // frameGeometry includes the title bar and borders, so an overlay sized to the client area
        // alone would fail where the platform draws a frame.
        EXPECT_EQ(durante.area, principal->frameGeometry()) << c.nome;
        EXPECT_FALSE(algumOverlay(*principal)) << c.nome << ": the window is usable again";
    }
}

TEST(TDialogs, ConfirmIsTrueOnlyForYes)
{
    DialogosDeTeste fake;
    fake->responder(mbNo);
    EXPECT_FALSE(TDialogs::Confirm("Excluir?"));
    fake->responder(mbYes);
    EXPECT_TRUE(TDialogs::Confirm("Excluir?"));
}

TEST(TDialogs, TheBlockGoesAlsoWhenTheBoxThrows)
{
    auto principal = showMainWindow();
    DialogosDeTeste fake;
    // The exception starts inside the box, while the main window is blocked. The block must be
    // released during unwinding, and EXPECT_THROW also requires that the exception reaches the
    // caller.
    fake->aoMostrar = [](const auto&) { throw std::runtime_error("caixa falhou"); };
    EXPECT_THROW(TDialogs::Error("x"), std::runtime_error);
    EXPECT_FALSE(algumOverlay(*principal));
}

TEST(TDialogs, InputBoxAndInputQueryOnOkAndOnCancel)
{
    AppTitle titulo;
    DialogosDeTeste fake;

    fake->responderTexto(QStringLiteral("Contratos 2025"));
    EXPECT_EQ(TDialogs::InputBox("Nome da pasta:", "Nova pasta"), "Contratos 2025");
    // nullopt is Cancel and gives back the default, while the engaged but empty QString below is
    // OK on an emptied field and must give an empty text. Deciding by isEmpty() would confuse the
    // two.
    fake->responderTexto(std::nullopt);
    EXPECT_EQ(TDialogs::InputBox("Nome da pasta:", "Nova pasta"), "Nova pasta");
    fake->responderTexto(QString());
    EXPECT_EQ(TDialogs::InputBox("Nome da pasta:", "Nova pasta"), "") << "OK with an emptied text";

    QString nome = QStringLiteral("atual");
    // Cancel must leave the caller's variable alone; the next query then opens with that same
    // "atual" as its starting text, which chamadas[4] confirms.
    fake->responderTexto(std::nullopt);
    EXPECT_FALSE(TDialogs::InputQuery("Renomear:", nome));
    EXPECT_EQ(nome, "atual");
    fake->responderTexto(QStringLiteral("novo"));
    EXPECT_TRUE(TDialogs::InputQuery("Renomear:", nome));
    EXPECT_EQ(nome, "novo");

    const auto& chamadas = fake->chamadas();
    ASSERT_EQ(chamadas.size(), 5u);
    EXPECT_EQ(chamadas[0].tipo, Tipo::Entrada);
    EXPECT_EQ(chamadas[0].texto, "Nome da pasta:");
    EXPECT_EQ(chamadas[0].inicial, "Nova pasta") << "the default is shown first";
    EXPECT_EQ(chamadas[0].titulo, "QUORVANE");
    EXPECT_EQ(chamadas[4].inicial, "atual");
}

TEST(TDialogs, FileTypesBecomeQtNameFilters)
{
    // The intermediate form is a run of description and pattern pairs, each field closed by a bar;
    // filtroQt then turns it into Qt's own syntax.
    EXPECT_EQ(filtroDosTipos({TFileTypes::TEXT, TFileTypes::CSV}), "Text file|*.txt|CSV|*.csv|");
    struct Caso { TFilesTypes tipos; const char* qt; };
    // One file type can expand to several filters: TXT_ZIP gives a combined entry first and then
    // one for each extension. An empty set must give an empty filter and not a stray separator.
    const Caso casos[] = {
        {{TFileTypes::TEXT, TFileTypes::CSV}, "Text file (*.txt);;CSV (*.csv)"},
        {{TFileTypes::ALL}, "Any file (*)"},
        {{TFileTypes::EXCEL}, "Excel (*.xls *.xlsx)"},
        {{TFileTypes::TXT_ZIP}, "All (*.txt *.zip);;Text file (*.txt);;ZIP (*.zip)"},
        {{TFileTypes::IMAGE_ALL},
         "All (*.jpg *.jpeg *.bmp *.png *.gif);;JPEG Image File (*.jpeg);;JPG Image File (*.jpg);;"
         "Bitmap (*.bmp);;PNG Image File (*.png);;GIF (*.gif)"},
        {{}, ""},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(filtroQt(filtroDosTipos(c.tipos)), c.qt) << filtroDosTipos(c.tipos).toStdString();
}

TEST(TDialogs, OpenAndSaveFileAskTheSeamWithTheFilter)
{
    DialogosDeTeste fake;
    fake->responderTexto(QStringLiteral("/tmp/lista.csv"));
    EXPECT_EQ(TDialogs::OpenFile({TFileTypes::TEXT, TFileTypes::CSV}, "Importar"), "/tmp/lista.csv");
    fake->responderTexto(std::nullopt);
    EXPECT_EQ(TDialogs::OpenFile(TFileTypes::XML, "Abrir"), "");
    fake->responderTexto(QStringLiteral("/tmp/base.fdb"));
    EXPECT_EQ(TDialogs::SaveFile({TFileTypes::DATA_BASE}, "Salvar"), "/tmp/base.fdb");

    const auto& c = fake->chamadas();
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].tipo, Tipo::AbrirArquivo);
    EXPECT_EQ(c[0].titulo, "Importar");
    EXPECT_EQ(c[0].filtro, "Text file (*.txt);;CSV (*.csv)");
    EXPECT_EQ(c[1].filtro, "XML (*.xml)") << "the one-type form";
    EXPECT_EQ(c[2].tipo, Tipo::SalvarArquivo);
    EXPECT_EQ(c[2].filtro, "Firebird (*.fdb)");
}

TEST(TDialogs, SelectDirectoryStartsInTheProgramFolderWhenBlank)
{
    DialogosDeTeste fake;
    fake->responderTexto(QStringLiteral("/srv/anexos"));
    // Spaces alone count as blank here, so the start folder is expected to be the application's
    // directory with a closing separator; a real path is passed on unchanged.
    EXPECT_EQ(TDialogs::SelectDirectory("Pasta de destino", "   "), "/srv/anexos");
    TDialogs::SelectDirectory("Pasta de destino", "/home/operador");
    const auto& c = fake->chamadas();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].tipo, Tipo::Pasta);
    EXPECT_EQ(c[0].titulo, "Pasta de destino");
    EXPECT_EQ(c[0].inicial, QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + "/"));
    EXPECT_EQ(c[1].inicial, "/home/operador");
}

TEST(TDialogs, ConfirmCheckGoesThroughTheSeam)
{
    DialogosDeTeste fake;
    EXPECT_FALSE(TDialogs::ConfirmCheck("Os arquivos serão apagados.")) << "unanswered: not confirmed";
    fake->responderCiente(true);
    EXPECT_TRUE(TDialogs::ConfirmCheck("Os arquivos serão apagados."));
    ASSERT_EQ(fake->chamadas().size(), 2u);
    EXPECT_EQ(fake->chamadas()[1].tipo, Tipo::Ciente);
    EXPECT_EQ(fake->chamadas()[1].texto, "Os arquivos serão apagados.");
}

TEST(TFrmCheckDialog, ConfirmarOnlyWhileTickedAndOnlyItAccepts)
{
    TFrmCheckDialog f;
    f.setTexto("Os arquivos serão apagados.");
    EXPECT_EQ(f.windowTitle(), "Confirmação");
    EXPECT_EQ(f.cbxCiente->text(), "Declaro estar ciente dos termos e condições.");
    EXPECT_FALSE(f.btnConfirmar->isEnabled());
    f.cbxCiente->setChecked(true);
    EXPECT_TRUE(f.btnConfirmar->isEnabled());
    f.cbxCiente->setChecked(false);
    EXPECT_FALSE(f.btnConfirmar->isEnabled());
    f.btnConfirmar->click();
    EXPECT_EQ(f.result(), QDialog::Rejected) << "a disabled Confirmar does nothing";

    f.cbxCiente->setChecked(true);
    f.btnConfirmar->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);

    // A second dialog is needed because f already holds Accepted. Its box is ticked so that the
    // way of closing, and not a disabled button, decides the result.
    TFrmCheckDialog fechado;
    fechado.cbxCiente->setChecked(true);
    fechado.show();
    fechado.close(); // the window's close box
    EXPECT_EQ(fechado.result(), QDialog::Rejected);
}

TEST(TFrmCheckDialog, MarkupInTheTextIsShownAsItIs)
{
    TFrmCheckDialog f;
    const QString texto = QStringLiteral("<img src=\"file:///etc/quorvane.png\">Os arquivos <b>serão</b> apagados.");
    f.setTexto(texto);
    // text() returns the source string in any format, so this line alone would not prove that the
    // markup is inert. The PlainText check does, since a QLabel left on automatic detection would
    // treat these tags as rich text.
    EXPECT_EQ(f.lblTexto->text(), texto);
    EXPECT_EQ(f.lblTexto->textFormat(), Qt::PlainText);
}

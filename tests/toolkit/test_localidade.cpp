// The program's locale on a machine whose locale is another: Qt's own file
// dialog and print preview, opened modal as the program opens them, show
// sizes, dates and numbers in Brazilian Portuguese.
#include "data/MsgPTBR.h"
#include "toolkit/PreviaImpressao.h"

#include "support/janela_modal.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

using namespace orvo;

// An American machine; set before main() creates the application.
[[maybe_unused]] static const bool kMaquinaAmericana = [] {
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    ::setenv("LANG", "en_US.UTF-8", 1);
    return true;
}();

namespace {

// Both tests share one order: install the locale, the platform's texts and the preview's zoom
// handling, then open the dialog. TearDown puts the machine's locale back, because the next test's
// SetUp demands en_US again.
class Localidade : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Asked before anything is installed, since instalaLocalidadeBrasileira() also changes
        // what QLocale::system() reports. On a machine already in Portuguese the later checks
        // would prove nothing.
        ASSERT_EQ(QLocale::system().name(), "en_US") << "the machine's locale";
        instalaLocalidadeBrasileira();
        instalaTextosPlataforma();
        instalaZoomDaPreviaNoLocal();
    }
    void TearDown() override
    {
        removeTextosPlataforma();
        removeLocalidadeBrasileira();
    }
};

} // namespace

TEST_F(Localidade, TheFileDialogShowsSizesDatesAndKindsInPortuguese)
{
    // Both answers count: the system locale, and the default one that a plain QLocale() gives.
    EXPECT_EQ(QLocale::system().name(), "pt_BR");
    EXPECT_EQ(QLocale().name(), "pt_BR");
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    ASSERT_TRUE(QDir(pasta.path()).mkdir("anexos"));
    const QString edital = pasta.filePath("edital.pdf");
    {
        // 4900 bytes are 4900 / 1024 = 4.785 KiB, a size whose text needs a decimal separator and
        // rounding at the second place.
        QFile f(edital);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4900, 'x'));
        f.close();
        // Opened again only to set the time: setFileTime needs an open file, and a write after it
        // would move the date once more.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2025, 12, 17), QTime(10, 30)), QFileDevice::FileModificationTime));
    }

    QString tamanho, data, tipo;
    // Registered before exec(), which blocks until the dialog closes. The callback copies the
    // texts out while the model still exists, and its reject() lets exec() return.
    quandoModal<QFileDialog>([&](QFileDialog* d) {
        auto* modelo = d->findChild<QFileSystemModel*>();
        ASSERT_NE(modelo, nullptr);
        // The model reads the folder on a thread of its own.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            // Waits for the row and for its size text, so that the columns are not read half
            // filled.
            return modelo->index(edital).isValid() && !modelo->index(edital, 1).data().toString().isEmpty();
        }));
        // Columns of QFileSystemModel: 1 is the size, 2 the kind, 3 the modification date.
        tamanho = modelo->index(edital, 1).data().toString();
        data = modelo->index(edital, 3).data().toString();
        tipo = modelo->index(pasta.filePath("anexos"), 2).data().toString();
        d->reject();
    });
    QFileDialog dialogo(nullptr, "Abrir documento", pasta.path());
    // A native dialog would have no QFileSystemModel among its children to read from.
    dialogo.setOption(QFileDialog::DontUseNativeDialog);
    dialogo.exec();
    EXPECT_EQ(tamanho, "4,79 KiB");
    EXPECT_EQ(data, "17/12/2025 10:30");
    EXPECT_EQ(tipo, "Pasta");
}

// The zoom box writes and reads the locale's decimal comma.
TEST_F(Localidade, ThePrintPreviewsZoomUsesTheDecimalComma)
{
    QPrinter impressora;
    QPrintPreviewDialog previa(&impressora);
    QObject::connect(&previa, &QPrintPreviewDialog::paintRequested, [](QPrinter* p) {
        QPainter pintor(p);
        pintor.drawText(100, 100, "Contratos");
    });
    QStringList itens;
    QString mostrado, digitado, escolhido;
    // Zoom factors are fractions, so 1.25 here is "125%" in the box.
    double fatorMostrado = 0, fatorDigitado = 0, fatorEscolhido = 0, fatorCinquenta = 0, fatorDeNovo = 0;
    quandoModal<QPrintPreviewDialog>([&](QPrintPreviewDialog* d) {
        QComboBox* zoom = nullptr;
        // The dialog is searched by type, and being editable is what marks the zoom box among its
        // combo boxes.
        for (QComboBox* c : d->findChildren<QComboBox*>())
            if (c->isEditable())
                zoom = c;
        auto* widget = d->findChild<QPrintPreviewWidget*>();
        ASSERT_NE(zoom, nullptr);
        ASSERT_NE(widget, nullptr);
        for (int i = 0; i < zoom->count(); ++i)
            itens << zoom->itemText(i);
        // The box shows the preview's own zoom.
        mostrado = zoom->lineEdit()->text();
        fatorMostrado = widget->zoomFactor();
        // The operator types a zoom in the box and presses Enter.
        zoom->lineEdit()->setFocus(Qt::MouseFocusReason);
        // Selected first, so that the typed digits replace the shown zoom instead of joining it.
        zoom->lineEdit()->selectAll();
        // The keys go to the window, which hands them to the focused line edit as it would a real
        // keyboard's.
        for (const char c : {'1', '5', '2', ',', '5'})
            QTest::keyClick(d->windowHandle(), c);
        QTest::keyClick(d->windowHandle(), Qt::Key_Return);
        QCoreApplication::processEvents(); // the preview lays its pages out again
        fatorDigitado = widget->zoomFactor();
        digitado = zoom->lineEdit()->text();
        // Then chooses an item of the list, types another zoom, and chooses
        // the same item again.
        const auto escolheNaLista = [&](const QString& item) {
            // Picks through the open list and Return, as an operator does; setting the box's index
            // from code would not pass through the popup.
            zoom->showPopup();
            QAbstractItemView* lista = zoom->view();
            lista->setCurrentIndex(lista->model()->index(zoom->findText(item), 0));
            QTest::keyClick(lista->window()->windowHandle(), Qt::Key_Return);
            QCoreApplication::processEvents();
        };
        escolheNaLista("125%");
        fatorEscolhido = widget->zoomFactor();
        escolhido = zoom->lineEdit()->text();
        zoom->lineEdit()->selectAll();
        // Typed without a percent sign, and still read as 50%, a factor of 0.5.
        QTest::keyClick(d->windowHandle(), '5');
        QTest::keyClick(d->windowHandle(), '0');
        QTest::keyClick(d->windowHandle(), Qt::Key_Return);
        QCoreApplication::processEvents();
        fatorCinquenta = widget->zoomFactor();
        // The typed 50 lies between two choices of one item, so a box that reacted only to a
        // change of item would stay at 0.5.
        escolheNaLista("125%");
        fatorDeNovo = widget->zoomFactor();
        d->reject();
    });
    previa.exec();
    ASSERT_FALSE(itens.isEmpty());
    // The preview's own zoom is written with one decimal even when it is zero: a factor of 0.5
    // would read "50,0%", while the list has "125%".
    EXPECT_EQ(mostrado, QLocale().toString(fatorMostrado * 100, 'f', 1) + "%");
    EXPECT_EQ(itens.front(), "12,5%");
    EXPECT_TRUE(itens.contains("125%")) << qPrintable(itens.join("|"));
    EXPECT_NEAR(fatorDigitado, 1.525, 1e-9);
    EXPECT_EQ(digitado, "152,5%");
    EXPECT_NEAR(fatorEscolhido, 1.25, 1e-9);
    EXPECT_EQ(escolhido, "125%");
    EXPECT_NEAR(fatorCinquenta, 0.5, 1e-9);
    EXPECT_NEAR(fatorDeNovo, 1.25, 1e-9) << "the item chosen again left the zoom";
}

// The program's own boxes behind the dialog seam, run offscreen as the
// operator meets them: the message box's buttons, default and Esc, the
// HTML box, the input box, the file and folder dialogs' modes, the check
// dialog and the program's modal forms.
#include "periphery_support.h"

#include "toolkit/CheckDialog.h"
#include "toolkit/Dialogos.h"
#include "toolkit/MessageDlgHTML.h"
#include "toolkit/RecordPicker.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace orvo;
using namespace periphery;

namespace {

// Waits for the modal window of type T and lets the operator act on it,
// once; the action runs as an event of its own so that the box's own loop
// goes on. Stops watching when the box the test waits for is done.
template <class T> class Operador {
public:
    explicit Operador(std::function<void(T&)> acao) : acao_(std::move(acao))
    {
        // The modal call blocks the test, but its own event loop still runs this timer, so the
        // operator must be created before the call and outlive it. A modal window of another type
        // is passed over and the watch goes on.
        QObject::connect(&relogio_, &QTimer::timeout, [this] {
            auto* janela = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!janela || feito_)
                return;
            feito_ = true;
            relogio_.stop();
            // The window is the context of the call and is also held in a QPointer: if it is
            // destroyed before the event runs, the action is dropped and no dead window is
            // touched.
            QTimer::singleShot(0, janela, [this, j = QPointer<T>(janela)] {
                if (j)
                    acao_(*j);
            });
        });
        relogio_.start(10);
    }
    // Turns true when a window is found, shortly before the action runs, so it tells that a box
    // was shown and not that the action has finished.
    bool agiu() const { return feito_; }

private:
    std::function<void(T&)> acao_;
    QTimer relogio_;
    bool feito_ = false;
};

QStringList textosDosBotoes(const QMessageBox& caixa)
{
    QStringList t;
    for (QAbstractButton* b : caixa.buttons())
        t << b->text();
    // Sorted so that the expected lists need not follow the order in which the box holds its
    // buttons.
    t.sort();
    return t;
}

void criaArquivo(const QString& caminho)
{
    QFile f(caminho);
    // On failure this leaves only the helper, as an assertion returns from the function it is in;
    // the calling test is marked as failed and goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

} // namespace

TEST(DialogosReais, TheMessageBoxAnswersWithTheKeyTheOperatorPresses)
{
    AppTitle titulo;
    struct Caso {
        const char* nome;
        TMsgDlgType tipo;
        TMsgDlgButtons botoes;
        TMsgDlgBtn padrao;
        Qt::Key tecla;
        TMsgDlgBtn resposta;
        QStringList textos; // sorted
    };
    // Enter gives the default button. Esc gives Cancel where there is one, even beside No, then
    // No, then a lone OK, and Abort for abort, retry and ignore. The zero in the lone OK row
    // stands for no default given.
    const Caso casos[] = {
        {"Enter on a Yes default", mtConfirmation, mbYes | mbNo, mbYes, Qt::Key_Return, mbYes, {"&Não", "&Sim"}},
        {"Enter on a No default", mtConfirmation, mbYes | mbNo, mbNo, Qt::Key_Return, mbNo, {"&Não", "&Sim"}},
        {"Esc on yes or no", mtConfirmation, mbYes | mbNo, mbYes, Qt::Key_Escape, mbNo, {"&Não", "&Sim"}},
        {"Esc with a cancel", mtWarning, mbYes | mbNo | mbCancel, mbYes, Qt::Key_Escape, mbCancel,
         {"&Não", "&Sim", "Cancelar"}},
        {"Esc on a lone OK", mtInformation, mbOK, TMsgDlgBtn(0), Qt::Key_Escape, mbOK, {"Ok"}},
        {"Enter on OK and cancel", mtError, mbOK | mbCancel, mbOK, Qt::Key_Return, mbOK, {"Cancelar", "Ok"}},
        {"Esc without cancel, no or OK", mtWarning, mbAbort | mbRetry | mbIgnore, mbRetry, Qt::Key_Escape, mbAbort,
         {"&Abortar", "&Ignorar", "&Repetir"}},
    };
    const std::pair<TMsgDlgType, QMessageBox::Icon> icones[] = {
        {mtConfirmation, QMessageBox::Question}, {mtWarning, QMessageBox::Warning},
        {mtInformation, QMessageBox::Information}, {mtError, QMessageBox::Critical}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        QString visto, legenda;
        QStringList textos;
        QMessageBox::Icon icone = QMessageBox::NoIcon;
        bool ficouAberta = false;
        Operador<QMessageBox> operador([&](QMessageBox& caixa) {
            // What the box shows is copied before the key is pressed, since the key may close it.
            visto = caixa.text();
            legenda = caixa.windowTitle();
            textos = textosDosBotoes(caixa);
            icone = caixa.icon();
            // keyClick() returns after the key was handled, so a key that works has already hidden
            // the box.
            QTest::keyClick(&caixa, c.tecla);
            // A key that does nothing would leave the operator stuck.
            ficouAberta = caixa.isVisible();
            if (ficouAberta)
                caixa.done(QDialog::Rejected);
        });
        // The empty caption asks for the type's own, compared below with tituloPadrao(). The line
        // break goes in as CR LF and must come out as a single LF.
        const TMsgDlgBtn r = dialogos().mensagemPadrao(QString::fromUtf8("Excluir a pasta?\r\nTodos os arquivos irão junto."),
                                                       c.tipo, c.botoes, {}, c.padrao);
        ASSERT_TRUE(operador.agiu());
        EXPECT_FALSE(ficouAberta);
        EXPECT_EQ(r, c.resposta);
        EXPECT_EQ(visto, QString::fromUtf8("Excluir a pasta?\nTodos os arquivos irão junto."));
        EXPECT_EQ(legenda, tituloPadrao(c.tipo));
        EXPECT_EQ(textos, c.textos);
        for (const auto& [tipo, esperado] : icones) {
            if (tipo == c.tipo) {
                EXPECT_EQ(icone, esperado);
            }
        }
    }

    // A caption of the caller's own; closing the box presses nothing.
    QString legenda;
    Operador<QMessageBox> operador([&](QMessageBox& caixa) {
        legenda = caixa.windowTitle();
        // With Yes and No but no Cancel, closing the window answers as Esc does: mbNo.
        caixa.close();
    });
    EXPECT_EQ(dialogos().mensagemPadrao("Sair?", mtConfirmation, mbYes | mbNo, QString::fromUtf8("Atenção")), mbNo);
    EXPECT_EQ(legenda, QString::fromUtf8("Atenção"));
}

TEST(DialogosReais, TheHtmlBoxShowsItsBody)
{
    QString texto;
    Operador<QDialog> operador([&](QDialog& caixa) {
        // The body is read as plain text, so the check holds only if the tags were taken as
        // formatting and not shown. It has to be read before BtnOK ends the box.
        if (auto* navegador = caixa.findChild<TOrvoHtmlView*>(QStringLiteral("Navegador")))
            texto = navegador->toPlainText();
        caixa.findChild<QPushButton*>(QStringLiteral("BtnOK"))->click();
    });
    dialogos().mensagemHtml(QStringLiteral("<p>Contrato <b>12/2025</b> gravado.</p>"), mtInformation);
    ASSERT_TRUE(operador.agiu());
    EXPECT_TRUE(texto.contains("Contrato 12/2025 gravado.")) << texto.toStdString();
}

TEST(DialogosReais, TheInputBoxGivesTheTextOnlyOnOk)
{
    struct Caso {
        const char* nome;
        std::function<void(QInputDialog&)> operador;
        bool ok;
        QString texto;
    };
    // Each row carries its own operator. Only the one that confirms changes the text; the two that
    // give up must leave "Atas" in place, even after typing.
    const Caso casos[] = {
        {"typed and OK",
         [](QInputDialog& c) {
             auto* e = c.findChild<QLineEdit*>();
             e->selectAll();
             QTest::keyClicks(e, "Pareceres");
             QTest::keyClick(e, Qt::Key_Return);
         },
         true, "Pareceres"},
        {"typed and Cancelar",
         [](QInputDialog& c) {
             QTest::keyClicks(c.findChild<QLineEdit*>(), "xyz");
             for (QPushButton* b : c.findChildren<QPushButton*>())
                 if (b->text() == "Cancelar")
                     b->click();
         },
         false, "Atas"},
        {"Esc", [](QInputDialog& c) { QTest::keyClick(&c, Qt::Key_Escape); }, false, "Atas"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        QString legenda, rotulo, inicial;
        QStringList botoes;
        Operador<QInputDialog> operador([&](QInputDialog& caixa) {
            legenda = caixa.windowTitle();
            rotulo = caixa.labelText();
            inicial = caixa.textValue();
            for (QPushButton* b : caixa.findChildren<QPushButton*>())
                botoes << b->text();
            c.operador(caixa);
        });
        // Goes in as the initial text and comes back as the answer, so it is set anew for each
        // case.
        QString texto = QStringLiteral("Atas");
        EXPECT_EQ(dialogos().entradaTexto(QString::fromUtf8("Informações da Pasta"), "Nome da pasta", texto), c.ok);
        ASSERT_TRUE(operador.agiu());
        EXPECT_EQ(texto, c.texto);
        EXPECT_EQ(legenda, QString::fromUtf8("Informações da Pasta"));
        EXPECT_EQ(rotulo, "Nome da pasta");
        EXPECT_EQ(inicial, "Atas");
        botoes.sort();
        EXPECT_EQ(botoes, (QStringList{"Cancelar", "Ok"}));
    }
}

TEST(DialogosReais, FileAndFolderDialogsOpenInTheirModes)
{
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    // The batch of several files lies in a folder of its own: the dialogs
    // otherwise start where the last one was left.
    const QString edital = pasta.filePath("edital.pdf"), lote = pasta.filePath("lote");
    ASSERT_TRUE(QDir().mkpath(lote));
    const QString ata = QDir(lote).filePath("ata.pdf"), parecer = QDir(lote).filePath("parecer.pdf");
    for (const QString& f : {edital, ata, parecer})
        criaArquivo(f);
    // Qt separates filters with two semicolons, so this one text should show as two entries in
    // nameFilters().
    const QString filtro = QStringLiteral("Documentos PDF (*.pdf);;Todos (*)");

    struct Visto {
        QString titulo;
        QFileDialog::AcceptMode aceite = QFileDialog::AcceptOpen;
        QFileDialog::FileMode modo = QFileDialog::AnyFile;
        QStringList filtros;
        QString pasta;
        QFileDialog::Options opcoes;
    };
    // Takes a copy of the dialog's state, since the dialog has ended by the time the test
    // compares. The folder is made absolute here and in the expected values, so that both have the
    // same form.
    auto olha = [](const QFileDialog& d) {
        return Visto{d.windowTitle(), d.acceptMode(), d.fileMode(), d.nameFilters(), QDir(d.directory()).absolutePath(),
                     d.options()};
    };
    // What the operator types in the name box: one name, or several quoted.
    auto escolhe = [](QFileDialog& d, const QStringList& nomes) {
        // One name goes in as it is; several become quoted names parted by spaces, which Qt's
        // dialog reads as a list. The box is found by the name it has in Qt's own dialog, so a
        // native system dialog would fail the assertion below.
        QStringList entre;
        for (const QString& n : nomes)
            entre << '"' + n + '"';
        auto* nome = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(nome, nullptr);
        nome->setText(nomes.size() == 1 ? nomes.front() : entre.join(' '));
        QTest::keyClick(nome, Qt::Key_Return);
    };

    {
        SCOPED_TRACE("open");
        Visto v;
        Operador<QFileDialog> op([&](QFileDialog& d) {
            v = olha(d);
            d.setDirectory(pasta.path());
            escolhe(d, {edital});
        });
        EXPECT_EQ(dialogos().escolhaArquivo(Dialogos::ModoArquivo::Abrir, "Abrir documento", filtro), edital);
        EXPECT_EQ(v.titulo, "Abrir documento");
        EXPECT_EQ(v.aceite, QFileDialog::AcceptOpen);
        EXPECT_EQ(v.modo, QFileDialog::ExistingFile);
        EXPECT_EQ(v.filtros, (QStringList{"Documentos PDF (*.pdf)", "Todos (*)"}));
    }
    {
        SCOPED_TRACE("save");
        Visto v;
        // Names a file that does not exist yet: the AnyFile mode accepts that, and no question
        // about overwriting gets in the operator's way.
        const QString novo = pasta.filePath("listagem.pdf");
        Operador<QFileDialog> op([&](QFileDialog& d) {
            v = olha(d);
            escolhe(d, {novo});
        });
        EXPECT_EQ(dialogos().escolhaArquivo(Dialogos::ModoArquivo::Salvar, "Salvar listagem", filtro), novo);
        EXPECT_EQ(v.aceite, QFileDialog::AcceptSave);
        EXPECT_EQ(v.modo, QFileDialog::AnyFile);
    }
    {
        SCOPED_TRACE("cancelled");
        // Giving up is reported as an empty path, with no separate flag.
        Operador<QFileDialog> op([](QFileDialog& d) { d.reject(); });
        EXPECT_TRUE(dialogos().escolhaArquivo(Dialogos::ModoArquivo::Abrir, "Abrir documento", filtro).isEmpty());
    }
    {
        SCOPED_TRACE("several files");
        Visto v;
        Operador<QFileDialog> op([&](QFileDialog& d) {
            v = olha(d);
            escolhe(d, {ata, parecer});
        });
        QStringList escolhidos = dialogos().escolhaArquivos("Enviar arquivos", lote, filtro);
        // Sorted because the order in which the dialog returns the files is not part of what is
        // tested.
        escolhidos.sort();
        EXPECT_EQ(escolhidos, (QStringList{ata, parecer}));
        EXPECT_EQ(v.modo, QFileDialog::ExistingFiles);
        EXPECT_EQ(v.aceite, QFileDialog::AcceptOpen);
        EXPECT_EQ(v.pasta, QDir(lote).absolutePath());
    }
    {
        SCOPED_TRACE("folder");
        Visto v;
        const QString sub = pasta.filePath("anexos");
        // Directory mode accepts only a folder that exists, so it is created before the dialog
        // opens.
        ASSERT_TRUE(QDir().mkpath(sub));
        Operador<QFileDialog> op([&](QFileDialog& d) {
            v = olha(d);
            escolhe(d, {sub});
        });
        EXPECT_EQ(dialogos().escolhaPasta("Escolha a pasta", pasta.path(), QFileDialog::DontResolveSymlinks), sub);
        EXPECT_EQ(v.titulo, "Escolha a pasta");
        EXPECT_EQ(v.modo, QFileDialog::Directory);
        EXPECT_EQ(v.pasta, QDir(pasta.path()).absolutePath());
        // The caller passed DontResolveSymlinks alone and both flags are set, so the passed
        // options are added to ShowDirsOnly and do not replace it.
        EXPECT_TRUE(v.opcoes.testFlag(QFileDialog::ShowDirsOnly));
        EXPECT_TRUE(v.opcoes.testFlag(QFileDialog::DontResolveSymlinks));
    }
}

TEST(DialogosReais, TheCheckDialogAndTheProgramsFormsAnswerAsClosed)
{
    auto principal = showMainWindow();
    {
        SCOPED_TRACE("ticked and confirmed");
        Operador<TFrmCheckDialog> op([&](TFrmCheckDialog& d) {
            // The box is ticked before the button is pressed, and the pair gives true; Esc in the
            // next case gives false without either.
            d.cbxCiente->click();
            d.btnConfirmar->click();
        });
        EXPECT_TRUE(dialogos().confirmacaoCiente(QString::fromUtf8("Estou ciente de que a pasta será excluída.")));
        EXPECT_TRUE(op.agiu());
    }
    {
        SCOPED_TRACE("Esc");
        Operador<TFrmCheckDialog> op([](TFrmCheckDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); });
        EXPECT_FALSE(dialogos().confirmacaoCiente("Ciente?"));
        EXPECT_TRUE(op.agiu());
    }
    for (const bool aceita : {true, false}) {
        SCOPED_TRACE(aceita);
        QDialog form;
        // The caller's own form is run as a modal window and the way it ends becomes the answer:
        // accept() gives true, reject() gives false.
        Operador<QDialog> op([aceita](QDialog& d) { aceita ? d.accept() : d.reject(); });
        EXPECT_EQ(dialogos().execucaoFormulario(form), aceita);
        EXPECT_TRUE(op.agiu());
    }
}

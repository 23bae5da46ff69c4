#pragma once
// The council screens and their pick lists on the demo data: the data
// module, the dialog seam, and a scripted operator for the pick lists.
#include "SessaoDemoFixture.h"

#include "app/conselhos/Localiza.h"
#include "toolkit/Dialogos.h"

#include "support/digitacao.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <deque>
#include <functional>
#include <memory>

class ConselhosFixture : public SessaoDemoFixture {
protected:
    void SetUp() override
    {
        SessaoDemoFixture::SetUp();
        orvo::definirExecutaLocaliza([this](orvo::TFrmLocaliza& f) { return executa(f); });
    }
    void TearDown() override
    {
        tela.reset();
        orvo::definirExecutaLocaliza(nullptr);
        SessaoDemoFixture::TearDown();
    }

    // A pick list as it was shown.
    struct ListaMostrada {
        QString nome, titulo, cabecalho;
        int linhas;
    };
    using Resposta = std::function<int(orvo::TFrmLocaliza&)>;

    int executa(orvo::TFrmLocaliza& f)
    {
        listas.push_back({f.objectName(), f.windowTitle(), f.cabecalho->text(),
                          f.dados() && f.dados()->active() ? f.dados()->recordCount() : -1});
        if (respostas.empty()) {
            f.BtnSair->click();
            return f.result();
        }
        Resposta r = std::move(respostas.front());
        respostas.pop_front();
        return r(f);
    }
    // The operator confirms the row whose field holds the value.
    static Resposta escolhe(const QString& campo, const QVariant& valor)
    {
        return [campo, valor](orvo::TFrmLocaliza& f) {
            EXPECT_TRUE(f.dados()->locate(campo, valor)) << campo.toStdString();
            f.BtnConfirmar->click();
            return f.result();
        };
    }

    template <class Tela> Tela* abre()
    {
        auto* t = new Tela;
        tela.reset(t);
        t->show();
        QApplication::setActiveWindow(t);
        EXPECT_TRUE(QTest::qWaitForWindowActive(t));
        return t;
    }

    // Types into an edit as the operator would, replacing what it holds.
    static void digita(QWidget* editor, const QString& texto)
    {
        editor->setFocus(Qt::TabFocusReason);
        if (auto* e = qobject_cast<QLineEdit*>(editor))
            e->selectAll();
        if (texto.isEmpty()) {
            QTest::keyClick(editor, Qt::Key_Delete);
            return;
        }
        digitaTexto(editor, texto);
    }
    // Leaves the editor for the next control.
    static void sai(QWidget* editor) { QTest::keyClick(editor, Qt::Key_Tab); }

    void exec(const QString& sql) { d->Conexao.execSql(sql); }
    qlonglong inteiro(const QString& sql)
    {
        const fbx::Value v = d->Conexao.select(sql).rows.at(0).at(0);
        return v.isNull() ? -1 : v.toInt64();
    }
    QString texto(const QString& sql) { return orvo::toVariant(d->Conexao.select(sql).rows.at(0).at(0)).toString(); }

    QStringList textosDasCaixas()
    {
        QStringList t;
        for (const auto& ch : caixas->chamadas())
            t << ch.texto;
        return t;
    }

    orvo::DialogosDeTeste caixas;
    std::unique_ptr<QDialog> tela;
    std::deque<Resposta> respostas;
    std::vector<ListaMostrada> listas;
};

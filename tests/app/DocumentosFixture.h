#pragma once
// The document screens on the demo data: the data module, the signed-in
// operator, scripted boxes and file choices, and a service side that
// records what the screens ask of it.
#include "PdfDeTeste.h"
#include "SessaoDemoFixture.h"
#include "support/primeira_pintura.h"

#include "app/documentos/DocumentosAnexos.h"
#include "app/documentos/Pesquisa.h"
#include "data/BaseDados.h"
#include "toolkit/Dialogos.h"
#include "toolkit/OrvoDBGridConsulta.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The title a grid shows for a field; empty when the field is not shown.
inline QString tituloDaColuna(orvo::TOrvoDBGridConsulta* grade, const char* campo)
{
    const int c = grade->dataSetModel()->columnOf(QString::fromLatin1(campo));
    return c < 0 ? QString() : grade->model()->headerData(c, Qt::Horizontal).toString();
}

// The service side in service mode, recording what the screens ask.
struct ServicoGravado {
    struct Envio {
        QString caminho, tipo, descricaoAto;
        qlonglong id;
        bool direto;
    };
    std::vector<Envio> envios;
    std::vector<qlonglong> remocoes;
    QString respostaRemocao;           // empty: removed
    QString falhaEnvio;                // not empty: the upload fails with it
    std::optional<QByteArray> download; // what a download gives
    qlonglong proximoArquivo = 900;
    std::function<void()> aoEnviar;    // runs during an upload
};

class ServicoFalso : public orvo::ServicoAnexos {
public:
    explicit ServicoFalso(ServicoGravado& g) : g_(g) {}
    qlonglong HabilitaDocumento(const QString& c, const QString& t, qlonglong id, bool d) override
    {
        g_.envios.push_back({c, t, descricao_, id, d});
        if (g_.aoEnviar)
            g_.aoEnviar();
        if (!g_.falhaEnvio.isEmpty())
            throw std::runtime_error(g_.falhaEnvio.toStdString());
        return ultimo_ = g_.proximoArquivo++;
    }
    bool RemoverArquivo(qlonglong id, QString& mensagem) override
    {
        g_.remocoes.push_back(id);
        mensagem = g_.respostaRemocao;
        return mensagem.isEmpty();
    }
    std::optional<QByteArray> DownloadArquivo(qlonglong) override { return g_.download; }
    void definirDescricaoAto(const QString& d) override { descricao_ = d; }
    Identificadores identificadores() const override { return {70, 80, ultimo_}; }

private:
    ServicoGravado& g_;
    QString descricao_;
    qlonglong ultimo_ = 0;
};

class DocumentosFixture : public SessaoDemoFixture {
protected:
    void SetUp() override
    {
        SessaoDemoFixture::SetUp();
        orvo::vUsuarioLogin = "maria";
        anteriorEscolhe = orvo::definirEscolheArquivo([this](QWidget*) { return arquivoEscolhido; });
        anteriorDialogo = orvo::definirExecutaDialogo([this](QDialog& p) {
            p.show();
            const int r = respostaDialogo ? respostaDialogo(p) : QDialog::Rejected;
            p.hide();
            return r;
        });
        orvo::definirFabricaServicoAnexos(
            [this](QObject*) { return std::make_unique<ServicoFalso>(servico); });
    }
    void TearDown() override
    {
        fechaTela();
        orvo::definirEscolheArquivo(anteriorEscolhe);
        orvo::definirExecutaDialogo(anteriorDialogo);
        orvo::definirFabricaServicoAnexos({});
        SessaoDemoFixture::TearDown();
    }

    // Shows the screen as the menu does (without blocking) and waits until
    // it is the active window.
    template <class Tela> Tela& abre()
    {
        fechaTela();
        auto* t = new Tela();
        tela_.reset(t);
        std::optional<PrimeiraPintura> pintura;
        if (naPrimeiraPintura)
            pintura.emplace(t, [this, t] { naPrimeiraPintura(*t); });
        t->show();
        QApplication::setActiveWindow(t); // keys follow the focus
        EXPECT_TRUE(QTest::qWaitForWindowActive(t));
        return *t;
    }
    virtual void fechaTela() { tela_.reset(); }

    void exec(const QString& sql) { d->Conexao.execSql(sql); }
    // The entity's state, as the register reads it at start-up.
    void defineEstado(const QString& uf)
    {
        d->Conexao.execSql("UPDATE CADCLI SET EST = ?", {fbx::Value(uf.toStdString())});
        d->cadcli()->refreshConnection(-1);
        d->cadcli()->refreshConnection(1);
    }
    qlonglong conta(const QString& sql) { return d->Conexao.select(sql).rows.at(0).at(0).toInt64(); }
    orvo::ResultSet seleciona(const QString& sql) { return d->Conexao.select(sql); }
    QString arquivo(const QString& nome, const QByteArray& conteudo)
    {
        const QString caminho = home() + nome;
        QFile f(caminho);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(conteudo);
        return caminho;
    }
    QStringList textosDasCaixas() const
    {
        QStringList t;
        for (const auto& c : caixas_()->chamadas())
            t << c.texto;
        return t;
    }
    const orvo::DialogosRoteirizados::Chamada& ultimaCaixa() const { return caixas_()->chamadas().back(); }

    orvo::DialogosDeTeste caixas;
    ServicoGravado servico;
    QString arquivoEscolhido;
    // The operator's part in a picker shown by a screen; none: Fechar.
    std::function<int(QDialog&)> respostaDialogo;
    // Runs at the first paint of the screen abre() shows.
    std::function<void(QWidget&)> naPrimeiraPintura;

private:
    orvo::DialogosDeTeste& caixas_() const { return const_cast<orvo::DialogosDeTeste&>(caixas); }
    std::unique_ptr<QWidget> tela_;
    orvo::EscolheArquivo anteriorEscolhe;
    orvo::ExecutaDialogo anteriorDialogo;
};

// The fixture of one screen: tela is the screen abreTela() shows.
template <class Tela> class TelaFixture : public DocumentosFixture {
protected:
    Tela& abreTela() { return *(tela = &abre<Tela>()); }
    void fechaTela() override
    {
        tela = nullptr;
        DocumentosFixture::fechaTela();
    }

    Tela* tela = nullptr;
};

#pragma once
// The file manager's client pointed at the fake service: a console file
// manager made the way the program makes it, the files it would open
// recorded instead, and its settings reset afterwards.
#include "QuillboxFixture.h"

#include "documents/FileManager.h"
#include "documents/FileManagerConfig.h"
#include "documents/FileServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

namespace orvo::test {

class FileServerFixture : public QuillboxFixture {
protected:
    void SetUp() override
    {
        QuillboxFixture::SetUp();
        TFileManagerConfig::GetInstance().Clear();
        anterior = TArquivo::definirAbridor([this](const QString& path) { abertos << path; });
    }

    void TearDown() override
    {
        fm.reset();
        TServer::Release();
        TArquivo::definirAbridor(anterior);
        TFileManagerConfig::GetInstance().Clear();
        QuillboxFixture::TearDown();
    }

    // Signed in, then a console file manager with the 5 MB limit.
    void novoGerenciador()
    {
        token = signIn();
        fm = TFileManagerUtils::GetNew(5, true);
    }

    // Runs the main thread's events until done() holds (background jobs
    // call back there); false when it never does.
    static bool aguarda(const std::function<bool()>& done)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    FileManagerPtr fm;
    std::string token;
    QStringList abertos;
    TArquivo::Abridor anterior;
};

} // namespace orvo::test

#pragma once
// The demo data of 2025 through the data module, with the entity, the
// exercise and the operator of a signed-in session.
#include "data/DataFixture.h"

#include "data/BaseDados.h"

#include <memory>

class SessaoDemoFixture : public DataFixture {
protected:
    void SetUp() override
    {
        DataFixture::SetUp();
        createDemoDatabase(2025);
        writeLocalIni(2025);
        d = std::make_unique<orvo::Tdm>();
        d->cadcli()->refreshConnection(1);
        orvo::vEmpresa = "1";
        orvo::vExercicio = "2025";
        orvo::vUsuarioNome = "Maria das Dores";
    }
    void TearDown() override
    {
        d.reset();
        orvo::limpaValoresSessao();
        DataFixture::TearDown();
    }

    std::unique_ptr<orvo::Tdm> d;
};

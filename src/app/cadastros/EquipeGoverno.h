#pragma once
// The government team and the secretariats and agencies: twin registers of
// the offices and bodies of the entity, with their holders, addresses and
// contacts, in the order the portal shows them.
#include "app/cadastros/Cadastro.h"

namespace orvo {

class Tdm;

// What tells the twins apart.
struct DescricaoOrgaos {
    QString tabela;    // TRANSP_EQUIPE_GOVERNO
    QString chave;     // ID_EQUIPE
    QString descricao; // DE_EQUIPE
    QString sobre;     // SOBRE_EQUIPE
    int tamanhoSobre;  // characters of the about text
    ClientDataSet Tdm::*cadeia; // the data module's chain of the table
    QString titulo;
    QString nomeTela;  // the window's component name
};

class TFormOrgaos : public TFormCadastro {
    Q_OBJECT
public:
    TFormOrgaos(const DescricaoOrgaos& descricao, QWidget* parent);
    const DescricaoOrgaos& descricao() const { return descricao_; }

    // The columns copied from the list's current row into a new row.
    static QStringList colunasCopiadas(const DescricaoOrgaos& d);

private:
    void perguntaCopia(DataSet& novo);
    DescricaoOrgaos descricao_;
};

class TfrmEquipeGoverno : public TFormOrgaos {
    Q_OBJECT
public:
    explicit TfrmEquipeGoverno(QWidget* parent = nullptr);
    static DescricaoOrgaos descricaoEquipe();
};

class TfrmSecretaria : public TFormOrgaos {
    Q_OBJECT
public:
    explicit TfrmSecretaria(QWidget* parent = nullptr);
    static DescricaoOrgaos descricaoSecretarias();
};

// The menu entries "Equipe de Governo (Quem é Quem)" and "Secretarias e Órgãos".
void abreEquipeGoverno(QWidget* dono);
void abreSecretarias(QWidget* dono);

} // namespace orvo

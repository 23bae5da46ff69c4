#pragma once
// The members of the municipal councils (TCEMT_CONSMEMBRO): the council,
// the act that appointed the member, whether the member is a public servant
// (identified by the registration number) or not (identified by the CPF),
// name, role, term and contacts.
#include "app/conselhos/FormConselho.h"

class QComboBox;

namespace orvo {

class TEvDBDateEdit;

class TfrmCadConselhoMembros : public TFormConselho {
    Q_OBJECT
public:
    explicit TfrmCadConselhoMembros(QWidget* parent = nullptr);

    // The CPF edit's mask for a non-servant: digits in place, punctuation
    // kept with the value, "_" in the empty places.
    static QString mascaraCPF() { return QStringLiteral("000.000.000-00;_"); }
    // The appointing act as 11 digits, a slash and a 4-digit year: the parts
    // before and after the first "/" left-padded with zeros (nothing cut);
    // without a "/" the whole text is the year.
    static QString normalizaDocumento(const QString& texto);
    // The CPF edit's text as typed, with blanks in the empty places of the
    // mask (the empty mask reads "   .   .   -  ").
    QString textoCPF() const;

    // The servant box, the CPF edit and the document edit left.
    void servidorSaiu();
    void cpfSaiu();
    void documentoSaiu();
    // The person search of the servant kind.
    void pesquisaPessoa();
    // "Matricula" without a mask, or "CPF" with it.
    void mostraComoServidor(bool servidor);

    QLineEdit *edDocumento, *edCPF, *edNome, *edRepresentatividade;
    QComboBox *CbServidor, *cbTipoMembro, *cbTipoDocumento;
    TEvDBDateEdit *edVigencia, *edDataDocumento, *edCadastro;
    QLabel* lblCPF;
    QToolButton* LocPessoa;
};

extern TfrmCadConselhoMembros* frmCadConselhoMembros;
// The menu entry "Membros" and the group bar's "Membros Conselho".
void abreMembrosConselho(QWidget* dono);

} // namespace orvo

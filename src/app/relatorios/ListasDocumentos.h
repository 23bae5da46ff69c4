#pragma once
// The five document-list reports of the document screens: contracts,
// tenders, agreements, acts and publications, and third sector. Each is a
// description over the shared filter window and report module.
#include "app/relatorios/ListaDocumentosBase.h"

namespace orvo {

DescricaoListaDocumentos descricaoListaDocContratos();
DescricaoListaDocumentos descricaoListaDocLicitacao();
DescricaoListaDocumentos descricaoListaDocConvenio();
DescricaoListaDocumentos descricaoListaAtosEPubl();
DescricaoListaDocumentos descricaoListaDocTerceiroSetor();

class TFrmListaDocContratos : public TFrmListaDocumentos {
    Q_OBJECT
public:
    explicit TFrmListaDocContratos(QWidget* parent = nullptr);
};

class TFrmListaDocLicitacao : public TFrmListaDocumentos {
    Q_OBJECT
public:
    explicit TFrmListaDocLicitacao(QWidget* parent = nullptr);
};

class TFrmListaDocConvenio : public TFrmListaDocumentos {
    Q_OBJECT
public:
    explicit TFrmListaDocConvenio(QWidget* parent = nullptr);
};

class TFrmListaAtosEPubl : public TFrmListaDocumentos {
    Q_OBJECT
public:
    explicit TFrmListaAtosEPubl(QWidget* parent = nullptr);
};

class TFrmListaDocTerceiroSetor : public TFrmListaDocumentos {
    Q_OBJECT
public:
    explicit TFrmListaDocTerceiroSetor(QWidget* parent = nullptr);
};

// Makes "Imprimir" of the document screens open their listing: the filter
// window is created, shown modally and freed.
void instalaListasDocumentos();

} // namespace orvo

/*
  Demo data of the previous exercise (2024) of Vila Serena (SP): the
  database that "Importar Exercício Anterior" copies into 2025. Same
  entities and database number as demo.sql; the portal rows use keys from
  901 on, which the 2025 demo does not use, so the import inserts them the
  first time and updates them when it runs again.

  Runs after suite.sql and portal.sql and after the program has added the
  register columns (as demo.sql). The demo builder adds the files of a
  contract and of a tender.
*/

EXECUTE PROCEDURE SET_CONTEXTO('_DB', '1');

INSERT INTO VERSAO (NROSCRIPT) VALUES (20135);

INSERT INTO CADCLI (DB, EST, MEXER, CGC, CLNT1, CONTROLE_RESERVA, CID, SEMXML,
    CICLO_PPA, PCASP, CIDADE_IBGE, CARREGA_XML, EMPRESA, ENDERE, ORDCRE,
    ORCAMENTO, BLOQBANCO)
VALUES (1, 'SP', '2024', '46.123.456/0001-40', 'Prefeitura Municipal de Vila Serena', 'N',
    'Vila Serena', 'N', 2022, 'S', '3599999', 'N', 1, 'Praça da Matriz, 100 - Centro', 'N',
    'IMPLANTADO', 'N');

INSERT INTO TABEMPRESA (EMPRESA, NOME, ENDERECO, CGC, DB)
VALUES (1, 'Prefeitura Municipal de Vila Serena', 'Praça da Matriz, 100 - Centro', '46.123.456/0001-40', 1);
INSERT INTO TABEMPRESA (EMPRESA, NOME, ENDERECO, CGC, DB)
VALUES (2, 'Câmara Municipal de Vila Serena', 'Rua Quinze de Novembro, 250 - Centro', '46.123.457/0001-94', 1);

/* Parameters the 2025 demo does not set yet. */
INSERT INTO TRANSP_PARAMETROS (ID_PARAM, CHAVE, DESCRICAO, VALOR, DB)
VALUES (901, 'PAGINADESPESAS', 'URL do Item "Despesas"', 'HomeDespesas.ASPX', 1);
INSERT INTO TRANSP_PARAMETROS (ID_PARAM, CHAVE, DESCRICAO, VALOR, DB)
VALUES (902, 'CNX_SERVER_ORVO8', 'Servidor Orvo 8', 'contabil.vilaserena.local', 1);
INSERT INTO TRANSP_PARAMETROS (ID_PARAM, CHAVE, DESCRICAO, VALOR, DB)
VALUES (903, 'INFO_RODAPETEXTOCARTA', 'e-Sic Rodapé da Carta', 'Prefeitura Municipal de Vila Serena - Serviço de Informação ao Cidadão', 1);

INSERT INTO TRANSP_ATOS_PUBLICACOES (ID_ATO, TIPO, NUMERO, DATA_PUBLICACAO, DESCRICAO, USUARIO, EMPRESA, DB)
VALUES (901, 'LEI', '2.318/2024', '2024-08-15', 'Dispõe sobre as diretrizes para a elaboração da lei orçamentária de 2025.',
    'Administrador', 1, 1);
INSERT INTO TRANSP_ATOS_PUBLICACOES (ID_ATO, TIPO, NUMERO, DATA_PUBLICACAO, DESCRICAO, USUARIO, EMPRESA, DB)
VALUES (902, 'DECRETO', '112/2024', '2024-10-01', 'Regulamenta o Serviço de Informação ao Cidadão no âmbito do Município.',
    'Administrador', 1, 1);

INSERT INTO TRANSP_BANCOS_KAVO (ID_BANCO_KAVO, DESCRICAO, DATASOURCEFIREBIRDKAVO, PORTAFIREBIRDKAVO, PASTABASEKAVO, DB)
VALUES (903, 'Instituto de Previdência de Vila Serena', 'folha.previdencia.local', 3050, '/dados/kavo/PREVIDENCIA.FDB', 1);

INSERT INTO TRANSP_EQUIPE_GOVERNO (ID_EQUIPE, DE_EQUIPE, NOME, ENDERECO, BAIRRO, CEP, MUNICIPIO, UF, FONE1,
    HORARIO_ATENDIMENTO, EMAIL, SOBRE_EQUIPE, ORDEM, EMPRESA, DB)
VALUES (901, 'Chefe de Gabinete', 'Sérgio Luiz Camargo', 'Praça da Matriz, 100', 'Centro', '18999-000',
    'Vila Serena', 'SP', '(15) 3344-9002', 'Segunda a sexta, das 8h às 17h', 'gabinete@vilaserena.sp.gov.br',
    'Coordena a agenda do Prefeito e o atendimento ao público do gabinete.', 4, 1, 1);

INSERT INTO TRANSP_SECRETARIAS (ID_SECRETARIA, DE_SECRETARIA, NOME, ENDERECO, BAIRRO, CEP, MUNICIPIO, UF, FONE1,
    HORARIO_ATENDIMENTO, EMAIL, SOBRE_SECRETARIA, ORDEM, EMPRESA, DB)
VALUES (901, 'Secretaria Municipal de Obras e Serviços Urbanos', 'Marcos Antônio Ribeiro', 'Rua do Comércio, 55', 'Centro',
    '18999-000', 'Vila Serena', 'SP', '(15) 3344-9050', 'Segunda a sexta, das 7h às 16h', 'obras@vilaserena.sp.gov.br',
    'Cuida das vias públicas, da iluminação, da limpeza urbana e das obras do Município.', 5, 1, 1);

/* Documents of the 2024 contracts: one stored here (its file comes from the
   demo builder), one kept in the document-flow service (only its ids). */
INSERT INTO TRANSP_CONTRATOS (ID_CONTRATO, CODIGO, EMPRESA, PROCLIC, NUMLIC, ARQUIVO_TIPO, ARQUIVO_DESCRICAO, LOGIN,
    LOGDTAINCLUI, SOBRE_COVID, DB)
VALUES (901, '0008/24', 1, '000031/24', 31, 'PDF', 'Extrato do contrato 0008/24', 'Operador Demo', '2024-06-10 14:20:00', 'N', 1);
INSERT INTO TRANSP_CONTRATOS (ID_CONTRATO, CODIGO, EMPRESA, PROCLIC, NUMLIC, ARQUIVO_TIPO, ARQUIVO_DESCRICAO, LOGIN,
    LOGDTAINCLUI, SOBRE_COVID, ID_ANEXOS, ID_FX_PASTA, ID_FX_ARQUIVO, DB)
VALUES (902, '0008/24', 1, '000031/24', 31, 'PDF', 'Primeiro termo aditivo', 'Operador Demo', '2024-11-04 09:05:00', 'N',
    5000000123, 9000000456, 7000000789, 1);

INSERT INTO TRANSP_CONVENIOS (ID_CONVENIO, NUMCONV, EXERCICIO, EMPRESA, PROCESSO, LINKPDF, USUARIO, DATA_INCLUSAO, DB)
VALUES (901, '007/2024', '2024', 1, '1.144/2024', 'https://www.vilaserena.sp.gov.br/convenios/007-2024.pdf', 'Administrador',
    '2024-05-20', 1);

INSERT INTO TRANSP_LICITACOES (ID_LICITACAO, PROCLIC, EMPRESA, EXERCICIO, NUMLIC, NLICITACAO, ARQUIVO_TIPO,
    ARQUIVO_DESCRICAO, USUARIO, DATA_INCLUSAO, SOBRE_COVID, DB)
VALUES (901, '000031/24', 1, '2024', 31, 4, 'PDF', 'Edital do Pregão Eletrônico nº 4/2024', 'Operador Demo', '2024-04-22', 'N', 1);

INSERT INTO TRANSP_TERCEIROSETOR (ID_TERCEIROSETOR, PKEMP, NUMSUB, EXERCICIO, EMPRESA, PROCESSO, ARQUIVO_TIPO,
    ARQUIVO_DESCRICAO, LOGIN, LOGDTAINCLUI, DB)
VALUES (901, 4001, 1, '2024', 1, '0.871/2024', 'PDF', 'Prestação de contas da 1ª parcela', 'Operador Demo',
    '2024-07-02 10:00:00', 1);

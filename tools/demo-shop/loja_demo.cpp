/*
 * Builds the demo shop's xBase data directory for the end-to-end tests. Cria creates each table,
 * plus one single-tag CDX file per index, from static layouts; Abre reopens a table with all its
 * index files, and the adiciona overloads append products, clients, sellers and sales.
 * CriaLojaDemo sets the order: tables, reference rows, today's sale registered first with the
 * printer simulator to obtain its COO, two history sales, the search tables, and QxECF.ini last.
 * EscreveCenario writes the simulated authorizer's scenario from the same product and client
 * lists, so both sides agree on codes and CPFs.
 */
#include "loja_demo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "printer/simulator/ecf_simulator.h"
#include "shopdb/catalogue.h"
#include "shopdb/sql_handle.h"
#include "shopdb/table_handle.h"
#include "xbase/cdx_index.h"
#include "xbase/table.h"

namespace demoshop {

namespace {

// One xBase field: its name, its type letter as handed to xbase::FieldInfo, its total width and
// its decimal places.
struct Campo {
  const char* nome;
  char tipo;
  int tamanho;
  int decimais;
};

// The key length must equal the widths the expression covers. For example, DTOS(DATA)+CUPOM is 8
// date digits plus the 6-character coupon, which gives 14.
struct Indice {
  const char* arquivo;  // one tag per file, named like it
  const char* chave;
  int tamanho;
};

struct Tabela {
  const char* arquivo;
  std::vector<Campo> campos;
  std::vector<Indice> indices;
};

// The layouts the shop's sales system uses for the tables this system touches.
const std::vector<Tabela>& Layouts() {
  // Built on the first call and kept for the life of the process. Layout, Abre and
  // LojaDemo::tabelas all read this one list. In SINFMOV, NF 6 + TIPOMOV 2 + CODFOR 6 + COD_NOTA
  // 10 gives 24. SIGRUPO and ECFARQGE have no index files.
  static const std::vector<Tabela> t = {
      {"ITEM.DBF",
       {{"CODITEM", 'C', 14, 0}, {"DESCRICAO", 'C', 50, 0}, {"QTDE_COMP", 'N', 6, 0},
        {"VENDANORM", 'N', 12, 2}, {"GRUPO", 'C', 4, 0}, {"STATUS_ITM", 'C', 1, 0},
        {"UNIDADE", 'C', 3, 0}, {"CDTRIBI", 'C', 3, 0}, {"CODTRIBUT", 'C', 3, 0},
        {"DESCNUM", 'C', 10, 0}, {"SALATUAL", 'N', 12, 3}, {"COD_NCM", 'C', 8, 0},
        {"CODORIG", 'C', 10, 0}},
       {{"CODITEM", "CODITEM", 14}, {"SIDESCIT", "DESCRICAO", 50}, {"SIORIGIT", "CODORIG", 10}}},
      {"ECFMOVIM.DBF",
       {{"CUPOM", 'C', 6, 0}, {"DATA", 'D', 8, 0}, {"IMPRESSORA", 'C', 3, 0}, {"VENDEDOR", 'C', 4, 0},
        {"CLIENTE", 'C', 6, 0}, {"COD_DSUS", 'C', 19, 0}, {"SOLICIT", 'C', 6, 0}, {"CRM_ECF", 'C', 7, 0},
        {"UF_CRM", 'C', 20, 0}, {"CPFCGC_CLI", 'C', 14, 0}, {"NOME_CLI", 'C', 40, 0},
        {"TOTAL", 'N', 12, 2}},
       {{"ECFCODMO", "CUPOM+IMPRESSORA", 9}, {"ECFDATMO", "DTOS(DATA)+CUPOM", 14},
        {"ECFNUMMO", "COD_DSUS", 19}}},
      {"SIPROECF.DBF",
       {{"CUPOM_PRO", 'C', 6, 0}, {"CODPRO_PRO", 'C', 14, 0}, {"QTDE", 'N', 10, 3}, {"VALOR_PRO", 'N', 12, 2}},
       {{"SIPROCUP", "CUPOM_PRO", 6}}},
      {"CLIENTES.DBF",
       {{"CODIGO_CLI", 'C', 6, 0}, {"NOME_CLI", 'C', 40, 0}, {"CPF_CLI", 'C', 14, 0}, {"CIDADE_CLI", 'C', 30, 0},
        {"ESTADO_CLI", 'C', 2, 0}},
       {{"SICODCLI", "CODIGO_CLI", 6}}},
      {"VENDEDOR.DBF",
       {{"CODIGO_VEN", 'C', 4, 0}, {"NOME_VEN", 'C', 40, 0}, {"USUARIO_FP", 'C', 20, 0}, {"SENHA_FP", 'C', 20, 0}},
       {{"SICODVEN", "CODIGO_VEN", 4}, {"SINOMVEN", "NOME_VEN", 40}}},
      {"MOVIM.DBF",
       {{"NF", 'C', 6, 0}, {"COD_NOTA", 'C', 10, 0}, {"DATMOV", 'D', 8, 0}, {"CODITM_MOV", 'C', 14, 0},
        {"QTDE", 'N', 10, 3}, {"TIPOMOV", 'C', 2, 0}, {"CODFOR", 'C', 6, 0}, {"CODIGO_MOV", 'C', 8, 0}},
       {{"SINFMOV", "NF+TIPOMOV+CODFOR+COD_NOTA", 24}, {"SIMOVITM", "CODITM_MOV+DTOS(DATMOV)+TIPOMOV", 24},
        {"SIMOVCLI", "CODFOR+DTOS(DATMOV)+TIPOMOV+CODITM_MOV", 30},
        {"SIDATMOV", "DTOS(DATMOV)+CODITM_MOV+TIPOMOV", 24}, {"CODMOV", "CODIGO_MOV", 8}}},
      {"SIGRUPO.DBF", {{"CODIGO_GRU", 'C', 4, 0}, {"DESC_GRU", 'C', 30, 0}}, {}},
      {"ECFARQGE.DBF",
       {{"COO_ECF", 'C', 6, 0}, {"CRG_ECF", 'C', 6, 0}, {"CDC_ECF", 'C', 6, 0}, {"GNF_ECF", 'C', 6, 0},
        {"DENOMI", 'C', 2, 0}, {"REFER", 'C', 30, 0}, {"DT_EMIS", 'D', 8, 0}, {"HORA", 'C', 8, 0},
        {"COD_IMP", 'C', 3, 0}},
       {}},
  };
  return t;
}

// A linear search on the exact file name. An unknown name throws platform::Error instead of
// returning some other layout.
const Tabela& Layout(const char* arquivo) {
  for (const Tabela& t : Layouts())
    if (QString::fromLatin1(t.arquivo) == QLatin1String(arquivo)) return t;
  throw platform::Error(QStringLiteral("Tabela desconhecida: %1").arg(arquivo));
}

// A handle on one table with all its index files, so every append keeps them.
std::unique_ptr<shopdb::TableHandle> Abre(const QString& dir, const char* arquivo) {
  // Both object and fileName are set to the DBF name. The indexes are listed by bare tag file
  // name, without the .CDX suffix, in layout order.
  shopdb::TableDef def;
  def.object = QString::fromLatin1(arquivo);
  def.fileName = QString::fromLatin1(arquivo);
  for (const Indice& i : Layout(arquivo).indices) def.indexes << QString::fromLatin1(i.arquivo);
  // Returned through unique_ptr so that each adiciona call holds its handles only until it
  // returns.
  auto h = std::make_unique<shopdb::TableHandle>(def);
  h->setDirectory(dir);
  h->open();
  return h;
}

// Creates the table and its index files; refuses a directory that has it.
void Cria(const QString& dir, const Tabela& t) {
  const QString caminho = QDir(dir).filePath(QString::fromLatin1(t.arquivo));
  // Checked before anything is written. A LojaDemo on a folder that already has ITEM.DBF therefore
  // throws at the first table and writes nothing.
  if (QFileInfo::exists(caminho))
    throw platform::Error(QStringLiteral("A pasta %1 já tem a tabela %2").arg(dir, t.arquivo));
  std::vector<xbase::FieldInfo> campos;
  for (const Campo& c : t.campos) {
    xbase::FieldInfo f;
    f.name = c.nome;
    f.type = c.tipo;
    f.length = c.tamanho;
    f.decimals = c.decimais;
    campos.push_back(f);
  }
  // xbase::Error is rethrown as platform::Error so callers deal with one exception type. A failure
  // partway through leaves behind the DBF and any CDX files already created.
  try {
    xbase::Table::Create(caminho.toStdString(), campos);
    for (const Indice& i : t.indices) {
      xbase::TagInfo tag;
      tag.name = i.arquivo;
      tag.key_expression = i.chave;
      tag.key_length = i.tamanho;
      // Each index is its own CDX file holding a single tag named like the file, such as
      // ECFCODMO.CDX with tag ECFCODMO.
      xbase::CdxFile::Create(QDir(dir).filePath(QString::fromLatin1(i.arquivo) + ".CDX").toStdString(), {tag});
    }
  } catch (const xbase::Error& e) {
    throw platform::Error(QString::fromUtf8(e.what()));
  }
}

// The search dialog's further tables: layout and rows (values in field
// order, as a user types them). Notes, movements and duplicates point at the
// demo's clients (000001..000003), sellers (0001, 0002), the suppliers and
// movement kinds below, so the presets' joins give rows.
struct TabelaPesquisa {
  Tabela tabela;
  // Each row holds its values as strings in field order, with decimals written with a comma.
  // criaTabelasPesquisa checks each row's count against campos before writing it.
  std::vector<std::vector<const char*>> linhas;
};

const std::vector<TabelaPesquisa>& LayoutsPesquisa() {
  // Every search layout has an empty index list, so Cria writes only a DBF for each.
  static const std::vector<TabelaPesquisa> t = {
      {{"ATEND_FUNCIONARIO.DBF",
        {{"CODIGO", 'C', 6, 0}, {"NOME", 'C', 40, 0}, {"CIDADE", 'C', 30, 0}, {"FUNCAO", 'C', 30, 0},
         {"STATUS", 'C', 1, 0}},
        {}},
       {{"000001", "JOÃO DA CONCEIÇÃO", "BELO HORIZONTE", "FARMACÊUTICO", "A"},
        {"000002", "MÁRCIA D'ÁVILA", "CONTAGEM", "BALCONISTA", "A"}}},
      {{"SIT450.DBF", {{"CODT_450", 'C', 6, 0}, {"DESCRICAO", 'C', 60, 0}}, {}},
       {{"000001", "INFORMAÇÃO COMPLEMENTAR DO DOCUMENTO"}, {"000002", "DESCONTO DE 10% NA NOTA"}}},
      {{"SIT460.DBF", {{"CODT_460", 'C', 6, 0}, {"DESCRICAO", 'C', 60, 0}}, {}},
       {{"000001", "OBSERVAÇÃO DO LANÇAMENTO FISCAL"}, {"000002", "ESTORNO_PARCIAL"}}},
      {{"CEDENTE.DBF",
        {{"CODIGO", 'C', 6, 0}, {"CED_NOME", 'C', 40, 0}, {"CED_CODIGO", 'C', 10, 0}, {"CED_DIGITO", 'C', 1, 0},
         {"BAN_CODIGO", 'C', 3, 0}, {"BAN_NOME", 'C', 30, 0}, {"AGE_CODIGO", 'C', 6, 0}, {"AGE_NOME", 'C', 30, 0}},
        {}},
       {{"000001", "DROGARIA DEMONSTRAÇÃO", "123456", "7", "001", "BANCO DO BRASIL", "1234", "CENTRO"}}},
      {{"LFCODCFO.DBF", {{"CODIGO_CFS", 'C', 5, 0}, {"DESCR_CFS", 'C', 60, 0}}, {}},
       {{"5102", "VENDA DE MERCADORIA ADQUIRIDA DE TERCEIROS"}, {"5405", "VENDA COM SUBSTITUIÇÃO TRIBUTÁRIA"}}},
      {{"SIESTEST.DBF",
        {{"CODIGO_EST", 'C', 2, 0}, {"UF_EST", 'C', 2, 0}, {"NOME_EST", 'C', 30, 0}, {"ALIQ_EST", 'N', 6, 2},
         {"ALIQ_IPI", 'N', 6, 2}},
        {}},
       {{"31", "MG", "MINAS GERAIS", "18", "0"}, {"35", "SP", "SÃO PAULO", "18", "0"},
        {"15", "PA", "PARÁ", "17", "0"}}},
      {{"SIBANCOS.DBF", {{"COD_BANCO", 'C', 3, 0}, {"DESC_BANC", 'C', 40, 0}}, {}},
       {{"001", "BANCO DO BRASIL"}, {"104", "CAIXA ECONÔMICA FEDERAL"}}},
      {{"SIRBDOC.DBF", {{"CODIGO_DOC", 'C', 4, 0}, {"DESC_DOC", 'C', 40, 0}, {"CEDENTE", 'C', 6, 0}}, {}},
       {{"0001", "DUPLICATA MERCANTIL", "000001"}, {"0002", "BOLETO BANCÁRIO", "000001"}}},
      {{"COBRANCA.DBF",
        {{"NUM_DUP", 'C', 10, 0}, {"CODCLI_DUP", 'N', 6, 0}, {"DATA_DUP", 'D', 8, 0}, {"VENC_DUP", 'D', 8, 0},
         {"VALOR_DUP", 'N', 12, 2}, {"NOSSO_NUME", 'C', 15, 0}},
        {}},
       {{"0000001/1", "1", "01/03/2026", "31/03/2026", "150,00", "000000000012345"},
        {"0000002/1", "2", "05/03/2026", "04/04/2026", "89,90", "000000000012346"},
        {"0000003/1", "3", "07/03/2026", "06/04/2026", "42,00", ""}}},
      {{"CIAPCAD.DBF", {{"COD_CIAP", 'C', 10, 0}, {"DESCRICAO", 'C', 60, 0}, {"COD_CTA", 'C', 20, 0}}, {}},
       {{"0000000001", "BALCÃO REFRIGERADO PARA MEDICAMENTOS", "1.2.3.01"}}},
      {{"TABAJUST.DBF",
        {{"COD_AJUST", 'C', 10, 0}, {"DESC_AJUST", 'C', 80, 0}, {"ANEXO", 'C', 2, 0}, {"VAL_AJUST", 'C', 10, 0}},
        {}},
       {{"MG10000001", "AJUSTE A CRÉDITO DE ICMS", "01", "2026"}}},
      {{"CTHISTOR.DBF", {{"CODIGO_HIS", 'C', 6, 0}, {"DESC_HIS", 'C', 60, 0}}, {}},
       {{"000001", "PAGAMENTO A FORNECEDOR"}, {"000002", "RECEBIMENTO DE DUPLICATA"}}},
      {{"CTLANCAM.DBF",
        {{"CODIGO_LC", 'C', 8, 0}, {"DATA_LC", 'D', 8, 0}, {"CREDITO_LC", 'C', 20, 0}, {"DEBITO_LC", 'C', 20, 0}},
        {}},
       {{"00000001", "02/03/2026", "1.1.1.01", "2.1.1.01"}}},
      {{"CTTPLAN.DBF", {{"CODIGO_LAN", 'C', 6, 0}, {"DESC_LAN", 'C', 60, 0}}, {}},
       {{"000001", "LANÇAMENTO DE ABERTURA"}, {"000002", "LANÇAMENTO DE ENCERRAMENTO"}}},
      {{"SIESTCPG.DBF",
        {{"CODIGO_CPG", 'C', 4, 0}, {"STATUS", 'C', 1, 0}, {"NOME_CPG", 'C', 30, 0}, {"FIXO_CPG", 'C', 1, 0},
         {"PARC_CPG", 'N', 2, 0}, {"DIAF_CPG", 'N', 2, 0}, {"DIA1_CPG", 'N', 3, 0}, {"DIA2_CPG", 'N', 3, 0},
         {"DIA3_CPG", 'N', 3, 0}, {"DIA4_CPG", 'N', 3, 0}},
        {}},
       {{"0001", "A", "À VISTA", "N", "1", "0", "0", "0", "0", "0"},
        {"0002", "A", "30/60 DIAS", "N", "2", "0", "30", "60", "0", "0"}}},
      {{"FORNECED.DBF",
        {{"CODIGO_FOR", 'C', 6, 0}, {"STATUS_FOR", 'C', 1, 0}, {"NOME_FOR", 'C', 40, 0}, {"FANT_FOR", 'C', 30, 0},
         {"CIDADE_FOR", 'C', 30, 0}, {"BAIRRO_FOR", 'C', 30, 0}, {"END_FOR", 'C', 40, 0}, {"NRO_FOR", 'C', 6, 0},
         {"CEP_FOR", 'C', 9, 0}, {"ESTADO_FOR", 'C', 2, 0}, {"FONE_FOR", 'C', 15, 0}, {"CPF_FOR", 'C', 14, 0},
         {"CGC_FOR", 'C', 18, 0}, {"INSEST_FOR", 'C', 15, 0}, {"EMAIL", 'C', 40, 0}},
        {}},
       {{"000001", "A", "DISTRIBUIDORA SÃO JOSÉ LTDA", "SÃO JOSÉ", "SÃO PAULO", "LAPA", "RUA GUAICURUS", "100",
         "05033-000", "SP", "(11) 3333-4444", "", "12.345.678/0001-95", "110042490114", "vendas@saojose.com.br"},
        {"000002", "A", "LABORATÓRIO GENÉRICO S.A.", "GENÉRICO", "ANÁPOLIS", "DAIA", "VIA PRINCIPAL", "1",
         "75132-000", "GO", "(62) 3311-2200", "", "98.765.432/0001-10", "104567890", "pedidos@generico.com.br"}}},
      {{"SIESTPRO.DBF",
        {{"CODIGO_PRO", 'C', 4, 0}, {"NOME_PRO", 'C', 40, 0}, {"CIDADE_PRO", 'C', 30, 0}, {"FONE_PRO", 'C', 15, 0}},
        {}},
       {{"0001", "RENATA GERÊNCIA", "BELO HORIZONTE", "(31) 3222-1100"}}},
      {{"SIGRUEMP.DBF", {{"CODIGO_EMP", 'C', 4, 0}, {"DESC_EMP", 'C', 40, 0}, {"DESCONTO", 'N', 6, 2}}, {}},
       {{"0001", "CONVÊNIO PREFEITURA", "5"}, {"0002", "ASSOCIAÇÃO DOS APOSENTADOS", "10"}}},
      {{"SINFENT2.DBF",
        {{"CODIGO_NF", 'C', 8, 0}, {"NUMERO_NF", 'C', 9, 0}, {"MODELO_ENT", 'C', 2, 0}, {"SERIE_NF", 'C', 3, 0},
         {"DATA_NF", 'D', 8, 0}, {"DT_ENT_NF", 'D', 8, 0}, {"VRTOT_NF", 'N', 12, 2}, {"COD_FOR_NF", 'C', 6, 0},
         {"TP_MOV_NF", 'C', 4, 0}},
        {}},
       {{"00000001", "000012345", "55", "1", "02/03/2026", "03/03/2026", "1520,40", "000001", "1102"},
        {"00000002", "000000077", "57", "1", "04/03/2026", "04/03/2026", "0", "000002", "1102"}}},
      {{"SIFICMED.DBF", {{"CODIGO_MED", 'C', 4, 0}, {"NOME_MED", 'C', 40, 0}}, {}},
       {{"0001", "175/70 R13"}, {"0002", "185/65 R15"}}},
      {{"SINF.DBF",
        {{"NO_REG", 'C', 8, 0}, {"CODIGO_NF", 'C', 8, 0}, {"SERIE_NF", 'C', 3, 0}, {"DATA_NF", 'D', 8, 0},
         {"DT_SAI", 'D', 8, 0}, {"HORA", 'C', 8, 0}, {"CODFISCAL", 'C', 5, 0}, {"CODVEND1", 'C', 4, 0},
         {"CODTRANS", 'C', 4, 0}, {"NATOPER_NF", 'C', 4, 0}, {"VRTOTAL_NF", 'N', 12, 2},
         {"BASECAL_NF", 'N', 12, 2}, {"FRETE", 'N', 12, 2}, {"PLACA_UF", 'C', 2, 0}, {"NF_CAN", 'C', 1, 0},
         {"CODCLI_NF", 'C', 6, 0}, {"PLACA_NF", 'C', 8, 0}},
        {}},
       {{"00000001", "000101", "1", "06/03/2026", "06/03/2026", "10:15:00", "5102", "0001", "0001", "5102",
         "320,50", "320,50", "0", "MG", "N", "000001", "HMG1234"},
        {"00000002", "000102", "1", "07/03/2026", "07/03/2026", "11:40:00", "1202", "0002", "", "1202", "45,00",
         "45,00", "0", "", "N", "000002", ""}}},
      {{"SINFEREG.DBF",
        {{"NO_REG", 'C', 8, 0}, {"CODIGO_NF", 'C', 8, 0}, {"SERIE_NF", 'C', 3, 0}, {"CHAVE", 'C', 44, 0},
         {"MENSAGEM", 'C', 60, 0}},
        {}},
       {{"00000001", "000101", "1", "31260311222333000181550010000001011000001010", "AUTORIZADA"}}},
      {{"SINFSERV.DBF",
        {{"CODIGO_NF", 'C', 8, 0}, {"SERIE_NF", 'C', 3, 0}, {"DATA_NF", 'D', 8, 0}, {"DT_SAI", 'D', 8, 0},
         {"VRTOTAL_NF", 'N', 12, 2}, {"CODCLI_NF", 'C', 6, 0}, {"NATOPER_NF", 'C', 4, 0}, {"NF_CAN", 'C', 1, 0}},
        {}},
       {{"000201", "S", "08/03/2026", "08/03/2026", "60,00", "000003", "5933", "N"}}},
      {{"TIPOMOV.DBF",
        {{"ATIVO_TM", 'C', 1, 0}, {"CODIGO_TM", 'C', 4, 0}, {"DESC_TM", 'C', 40, 0}, {"SINAL_TM", 'C', 1, 0},
         {"COD_CFO_TM", 'C', 5, 0}, {"SOMA_FAT", 'C', 1, 0}, {"TP_PRECO", 'C', 1, 0}, {"COD_PIS", 'C', 2, 0},
         {"COD_COFINS", 'C', 2, 0}, {"CST_IPI", 'C', 2, 0}},
        {}},
       {{"S", "5102", "VENDA DE MERCADORIA", "-", "5102", "S", "V", "01", "01", "53"},
        {"S", "1102", "COMPRA PARA COMERCIALIZAÇÃO", "+", "1102", "N", "C", "50", "50", "03"},
        {"S", "1202", "DEVOLUÇÃO DE VENDA", "+", "1202", "N", "V", "98", "98", "49"},
        {"S", "5933", "PRESTAÇÃO DE SERVIÇO", "-", "5933", "S", "V", "01", "01", "53"}}},
      {{"SIESTTRA.DBF",
        {{"CODIGO_TRA", 'C', 4, 0}, {"ST", 'C', 1, 0}, {"NOME_TRA", 'C', 40, 0}, {"PLACA_TRA", 'C', 8, 0},
         {"PLAUF_TRA", 'C', 2, 0}, {"CIDADE_TRA", 'C', 30, 0}, {"BAIRRO_TRA", 'C', 30, 0}, {"END_TRA", 'C', 40, 0},
         {"CEP_TRA", 'C', 9, 0}, {"ESTADO_TRA", 'C', 2, 0}, {"FONE_TRA", 'C', 15, 0}, {"EMAIL", 'C', 40, 0}},
        {}},
       {{"0001", "A", "TRANSPORTES ÁGUIA DOURADA", "HMG1234", "MG", "BETIM", "CENTRO", "AV. AMAZONAS 500",
         "32600-000", "MG", "(31) 3531-0000", "frete@aguia.com.br"}}},
  };
  return t;
}

// Turns a number into the text that setFieldFromString takes, using shopdb's own conversion. It is
// used for N fields and for the simulator's quantity.
QString Numero(double v) { return shopdb::floatToString(v); }

}  // namespace

// Lists each DBF followed by its CDX files, such as ITEM.DBF, CODITEM.CDX, SIDESCIT.CDX,
// SIORIGIT.CDX. The list is computed once by the static initializer, and the search tables are not
// in it.
const QStringList& LojaDemo::tabelas() {
  static const QStringList nomes = [] {
    QStringList n;
    for (const Tabela& t : Layouts()) {
      n << QString::fromLatin1(t.arquivo);
      for (const Indice& i : t.indices) n << QString::fromLatin1(i.arquivo) + ".CDX";
    }
    return n;
  }();
  return nomes;
}

// Unlike tabelas, this rebuilds its list on each call and names only DBFs, since the search
// layouts have no index files.
QStringList LojaDemo::tabelasPesquisa() {
  QStringList n;
  for (const TabelaPesquisa& t : LayoutsPesquisa()) n << QString::fromLatin1(t.tabela.arquivo);
  return n;
}

// Needs a folder that does not yet hold these tables, because Cria throws otherwise. Tables are
// created and filled one at a time, so an error on a later table leaves the earlier ones already
// filled.
void LojaDemo::criaTabelasPesquisa() {
  for (const TabelaPesquisa& t : LayoutsPesquisa()) {
    Cria(dir_, t.tabela);
    // Opened with no indexes, matching the empty index list of every search layout.
    shopdb::TableDef def;
    def.object = def.fileName = QString::fromLatin1(t.tabela.arquivo);
    shopdb::TableHandle h(def);
    h.setDirectory(dir_);
    h.open();
    for (const auto& linha : t.linhas) {
      // A row whose number of values differs from the number of fields throws before insert, so
      // none of its values are written.
      if (linha.size() != t.tabela.campos.size())
        throw platform::Error(QStringLiteral("Linha de %1 com %2 valores").arg(t.tabela.arquivo).arg(linha.size()));
      h.insert();
      for (size_t c = 0; c < linha.size(); ++c)
        h.setFieldFromString(QString::fromLatin1(t.tabela.campos[c].nome), QString::fromUtf8(linha[c]));
      h.post();
    }
  }
}

LojaDemo::LojaDemo(QString dir) : dir_(std::move(dir)) {
  if (!QDir().mkpath(dir_)) throw platform::Error(QStringLiteral("Não foi possível criar a pasta %1").arg(dir_));
  for (const Tabela& t : Layouts()) Cria(dir_, t);
  auto grupos = Abre(dir_, "SIGRUPO.DBF");
  // std::map orders its keys, so group 0001 is appended before 0002.
  for (const auto& [codigo, nome] : std::map<QString, QString>{{"0001", "FARMACIA POPULAR"}, {"0002", "GERAL"}}) {
    grupos->insert();
    grupos->setFieldFromString("CODIGO_GRU", codigo);
    grupos->setFieldFromString("DESC_GRU", nome);
    grupos->post();
  }
}

void LojaDemo::adiciona(const Produto& p) {
  // Each call reopens ITEM.DBF with its three index files and appends one row. The handle is
  // released when t goes out of scope.
  auto t = Abre(dir_, "ITEM.DBF");
  t->insert();
  t->setFieldFromString("CODITEM", p.codigo);
  t->setFieldFromString("DESCRICAO", p.descricao);
  t->setFieldFromString("QTDE_COMP", Numero(p.comprimidos));
  t->setFieldFromString("VENDANORM", Numero(p.preco));
  t->setFieldFromString("GRUPO", p.grupo);
  t->setFieldFromString("STATUS_ITM", "A");
  t->setFieldFromString("UNIDADE", "CX");
  t->setFieldFromString("CDTRIBI", "FF");
  // CODORIG keeps the last ten characters of the code, which is the width of the field and of the
  // SIORIGIT key. A 13-digit barcode therefore loses its first three digits.
  t->setFieldFromString("CODORIG", p.codigo.right(10));
  t->post();
}

void LojaDemo::adiciona(const Cliente& c) {
  auto t = Abre(dir_, "CLIENTES.DBF");
  t->insert();
  t->setFieldFromString("CODIGO_CLI", c.codigo);
  t->setFieldFromString("NOME_CLI", c.nome);
  t->setFieldFromString("CPF_CLI", c.cpf);
  t->setFieldFromString("CIDADE_CLI", QStringLiteral("BELO HORIZONTE"));
  t->setFieldFromString("ESTADO_CLI", QStringLiteral("MG"));
  t->post();
}

void LojaDemo::adiciona(const Vendedor& v) {
  auto t = Abre(dir_, "VENDEDOR.DBF");
  t->insert();
  t->setFieldFromString("CODIGO_VEN", v.codigo);
  t->setFieldFromString("NOME_VEN", v.nome);
  t->setFieldFromString("USUARIO_FP", v.usuarioFP);
  t->setFieldFromString("SENHA_FP", v.senhaFP);
  t->post();
}

// Writes the ECFMOVIM header with a total priced from ITEM as it is now, so products must be added
// first. Today's sale works out to 2 × 12.90 + 8.50 + 14.80 = 49.10.
void LojaDemo::adiciona(const Venda& v) {
  auto produtos = Abre(dir_, "ITEM.DBF");
  double total = 0;
  QList<double> precos;
  for (const ItemVenda& i : v.itens) {
    // A code that is not in ITEM gets price 0. When locate succeeds, the handle sits on that
    // product, and fieldAsFloat reads its VENDANORM. precos keeps each price in item order for the
    // SIPROECF rows below.
    const double preco = produtos->locate("CODITEM", i.codigo) ? produtos->fieldAsFloat("VENDANORM") : 0;
    precos << preco;
    total += preco * i.caixas;
  }
  auto cab = Abre(dir_, "ECFMOVIM.DBF");
  cab->insert();
  cab->setFieldFromString("CUPOM", v.cupom);
  cab->setFieldFromDate("DATA", v.data);
  cab->setFieldFromString("IMPRESSORA", v.impressora);
  cab->setFieldFromString("VENDEDOR", v.vendedor);
  cab->setFieldFromString("CLIENTE", v.cliente);
  cab->setFieldFromString("COD_DSUS", v.codDsus);
  cab->setFieldFromString("SOLICIT", v.solicit);
  cab->setFieldFromString("NOME_CLI", v.nomeCli);
  cab->setFieldFromString("CPFCGC_CLI", v.cpfCli);
  cab->setFieldFromString("CRM_ECF", v.crm);
  cab->setFieldFromString("UF_CRM", v.ufCrm);
  cab->setFieldFromString("TOTAL", Numero(total));
  cab->post();
  // A header-only sale, like the old history row, stops here and leaves no SIPROECF items and no
  // MOVIM movements.
  if (!v.comItens) return;

  auto itens = Abre(dir_, "SIPROECF.DBF");
  auto mov = Abre(dir_, "MOVIM.DBF");
  int seq = 0;
  // CODIGO_MOV continues from the number of rows already in MOVIM. In CriaLojaDemo, the week-old
  // sale's one item gets 00000001, and today's three items then get 00000002 to 00000004.
  for (mov->first(); !mov->eof(); mov->next()) ++seq;
  for (int k = 0; k < v.itens.size(); ++k) {
    const ItemVenda& i = v.itens.at(k);
    itens->insert();
    itens->setFieldFromString("CUPOM_PRO", v.cupom);
    itens->setFieldFromString("CODPRO_PRO", i.codigo);
    itens->setFieldFromString("QTDE", Numero(i.caixas));
    itens->setFieldFromString("VALOR_PRO", Numero(precos.at(k)));
    itens->post();
    mov->insert();
    mov->setFieldFromString("NF", v.cupom);
    mov->setFieldFromString("COD_NOTA", "ECF:" + v.impressora);
    mov->setFieldFromDate("DATMOV", v.data);
    mov->setFieldFromString("CODITM_MOV", i.codigo);
    mov->setFieldFromString("QTDE", Numero(i.caixas));
    mov->setFieldFromString("TIPOMOV", "S");
    mov->setFieldFromString("CODFOR", v.cliente);
    mov->setFieldFromString("CODIGO_MOV", QStringLiteral("%1").arg(++seq, 8, 10, QChar('0')));
    mov->post();
  }
}

// Writes QxECF.ini into the program folder, where the program reads it. The FP login, password and
// CNPJ match the [estabelecimento] section that EscreveCenario writes, so the simulated authorizer
// accepts the program's requests.
void EscreveIni(const QString& programa, const QString& dados, const QString& estacao) {
  platform::IniFile ini(QDir(programa).filePath("QxECF.ini"));
  ini.writeString("QX", "Diretorio", dados);
  ini.writeString("QX", "Estacao", estacao);
  ini.writeString("FP", "LOGIN", "drogariademo");
  ini.writeString("FP", "SENHA", "fp2026demo");
  ini.writeString("FP", "CNPJ", "11222333000181");
}

// Writes the scenario as UTF-8: the establishment, the defaults, one line per medicine in group
// 0001 and one line per demo client. An existing file is truncated, and a failed open or write
// throws platform::Error with Qt's error text.
void EscreveCenario(const QString& arquivo) {
  QString t = QStringLiteral(
      "# Cenário da loja de demonstração para o autorizador simulado.\n"
      "[estabelecimento]\nlogin = drogariademo\nsenha = fp2026demo\ncnpj = 11222333000181\n\n"
      "[geral]\nbeneficiario_padrao = autorizado\nnome_padrao = BENEFICIARIO SIMULADO\n\n"
      "[medicamentos]\n");
  for (const Produto& p : ProdutosDemo()) {
    if (p.grupo != QLatin1String("0001")) continue;  // not a programme medicine
    // The programme pays up to 90 % of the price per pill.
    const double porComprimido = p.preco * 0.9 / p.comprimidos;
    // The two-string arg fills %1 and %2 in a single pass. Each later arg then replaces the lowest
    // marker left, so %3 to %5 are filled in order. The third column is 1 for single-unit products
    // and 3 otherwise.
    t += QStringLiteral("%1 | %2 | %3 | %4 | %5\n")
             .arg(p.codigo, QString::number(porComprimido, 'f', 2).replace('.', ','))
             .arg(p.comprimidos == 1 ? 1 : 3)
             .arg(p.comprimidos)
             .arg(p.descricao);
  }
  t += QStringLiteral("\n[beneficiarios]\n");
  // Beneficiaries are listed by CPF exactly as ClientesDemo stores it, with or without
  // punctuation.
  for (const Cliente& c : ClientesDemo()) t += QStringLiteral("%1 | %2\n").arg(c.cpf, c.nome);
  QFile f(arquivo);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(t.toUtf8()) < 0)
    throw platform::Error(QStringLiteral("Não foi possível gravar o cenário %1: %2").arg(arquivo, f.errorString()));
}

// Rebuilt on every call. adiciona, EscreveCenario and the price lookup in CriaLojaDemo all read
// this same list. The last entry names group 0002, which EscreveCenario leaves out of the medicine
// list.
QList<Produto> ProdutosDemo() {
  return {
      {"7896004703398", "LOSARTANA POTASSICA 50MG C/30 COMP", 30, 12.90},
      {"7896422506359", "CLORIDRATO DE METFORMINA 850MG C/30 COMP", 30, 8.50},
      {"7891058001346", "ATENOLOL 25MG C/30 COMP", 30, 6.40},
      {"7896112110019", "GLIBENCLAMIDA 5MG C/30 COMP", 30, 5.20},
      {"7896714200217", "SINVASTATINA 20MG C/30 COMP", 30, 14.80},
      {"7896269900358", "CAPTOPRIL 25MG C/30 COMP", 30, 7.30},
      {"7891721019005", "HIDROCLOROTIAZIDA 25MG C/30 COMP", 30, 4.90},
      {"7896026300148", "SULFATO DE SALBUTAMOL 100MCG AEROSSOL", 1, 18.75},
      {"7898148291625", "INSULINA HUMANA NPH 100UI/ML 10ML", 1, 39.90},
      {"7891142188328", "DIPIRONA SODICA 500MG C/10 COMP", 10, 3.99, "0002"},
  };
}

// These CPFs go both into CLIENTES and into the scenario's beneficiary list. CriaLojaDemo returns
// the first one's CPF to the tests.
QList<Cliente> ClientesDemo() {
  return {
      {"000001", "MARIA APARECIDA DOS SANTOS", "52998224725"},
      {"000002", "JOSE CARLOS PEREIRA", "11144477735"},
      {"000003", "ANA LUCIA FERREIRA", "390.533.447-05"},
  };
}

QList<Vendedor> VendedoresDemo() {
  return {
      {"0001", "CARLOS EDUARDO LIMA", "carlos.lima", "vend1234"},
      {"0002", "FERNANDA SOUZA", "fernanda.souza", "vend5678"},
  };
}

// The order matters. Products come before any sale, because adiciona(Venda) prices items from
// ITEM. The simulator folder is set before registerSale. The header rows go in history first and
// today last.
LojaCriada CriaLojaDemo(const QString& dados, const QString& programa, QDate hoje) {
  LojaDemo loja(dados);
  for (const Produto& p : ProdutosDemo()) loja.adiciona(p);
  for (const Cliente& c : ClientesDemo()) loja.adiciona(c);
  for (const Vendedor& v : VendedoresDemo()) loja.adiciona(v);

  // Today's sale, printed by the (simulated) fiscal printer first, as the
  // shop's sales system does; its COO is the coupon number everywhere.
  const QList<ItemVenda> itens = {{"7896004703398", 2}, {"7896422506359", 1}, {"7896714200217", 1}};
  // registerSale runs in this process, so the simulator folder is set here too. It is the same
  // folder that the program later receives through its environment.
  qputenv("QX_ECF_SIM_DIR", QFile::encodeName(programa));
  QList<ecfsim::SaleItem> linhas;
  for (const ItemVenda& i : itens) {
    // An item code with no matching product is skipped here. It still gets an ECFMOVIM total
    // contribution of 0 and its SIPROECF and MOVIM rows.
    for (const Produto& p : ProdutosDemo()) {
      if (p.codigo != i.codigo) continue;
      ecfsim::SaleItem s;
      s.code = p.codigo;
      s.description = p.descricao;
      s.quantity = Numero(i.caixas);
      // The unit price is written with a comma decimal, so 12.90 becomes 12,90.
      s.unitPrice = QString::number(p.preco, 'f', 2).replace('.', ',');
      linhas << s;
    }
  }
  const int coo = ecfsim::registerSale(linhas);
  // The COO is zero-padded to the six characters of CUPOM, so 42 becomes 000042.
  const QString cupom = QStringLiteral("%1").arg(coo, 6, 10, QChar('0'));

  // History: an authorized sale of last week, and an older sale that carries
  // the same coupon number (another printer's counter), before today's row.
  Venda antiga;
  antiga.cupom = cupom;
  // This row has the same coupon as today's sale but is dated 400 days back, so a lookup by coupon
  // alone finds two rows. The tests tell them apart by DATA.
  antiga.data = hoje.addDays(-400);
  antiga.impressora = "002";
  antiga.vendedor = "0002";
  antiga.cliente = "000002";
  antiga.solicit = "000017";
  antiga.comItens = false;
  loja.adiciona(antiga);
  Venda autorizada;
  // Adding 500 to the COO keeps this coupon apart from today's. Of the three sales, only this one
  // is given a COD_DSUS here.
  autorizada.cupom = QStringLiteral("%1").arg(coo + 500, 6, 10, QChar('0'));
  autorizada.data = hoje.addDays(-7);
  autorizada.vendedor = "0001";
  autorizada.cliente = "000002";
  autorizada.itens = {{"7891058001346", 1}};
  autorizada.codDsus = "266.864.685.748.302";
  autorizada.solicit = "000041";
  loja.adiciona(autorizada);

  Venda hojeVenda;
  hojeVenda.cupom = cupom;
  hojeVenda.data = hoje;
  hojeVenda.vendedor = "0001";
  hojeVenda.cliente = "000001";
  hojeVenda.itens = itens;
  // Appended after both history rows, so a scan in file order meets the old row with this coupon
  // before today's.
  loja.adiciona(hojeVenda);

  loja.criaTabelasPesquisa();

  // Written last, so a failure while building the tables leaves no QxECF.ini pointing at a
  // half-built folder.
  EscreveIni(programa, dados);
  LojaCriada r;
  r.cupom = cupom;
  // The result carries only what the tests compare: the coupon, today's item codes in sale order,
  // and the first client's CPF.
  for (const ItemVenda& i : itens) r.itens << i.codigo;
  r.cpf = ClientesDemo().first().cpf;
  return r;
}

}  // namespace demoshop

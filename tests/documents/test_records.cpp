// The service records: member order, defaults and identifiers.
#include "documents/QuillboxRecords.h"

#include <gtest/gtest.h>

using namespace orvo;
using net::TJSONHelpers;

// Checks the JSON text that the service records produce and the values they accept when read back.
// Records are filled by hand or through fromJson, turned into Json by toJson, and compared as
// dumped text, so member order counts as much as content. The reading tests cover type and range
// refusals, the Bearer prefix of the token setters, and identifiers too large for a double.
TEST(QuillboxRecords, GoldenJsonInTheServiceOrder)
{
    TQuillboxFilesArquivo arquivo;
    // The local path has no member in the expected text: it stays on this side. The other members
    // show their defaults.
    arquivo.Arquivo = QStringLiteral("/tmp/local.pdf");
    TQuillboxFilesPasta pasta(QDateTime(QDate(2024, 5, 12), QTime(14, 5)));
    TQuillboxFilesCadastro cadastro;
    // Set to show that the registration's Id is not written out either.
    cadastro.Id = 5;
    // The input order differs from the output order, and id_usr is given but must not reappear.
    // The identifier is 2^53 + 1, which a double cannot hold.
    TQuillboxPessoa pessoa = TQuillboxPessoa::fromJson(Json::parse(
        R"({"nome_pes":"José","id_pes":9007199254740993,"documento_pes":"123","tipo_pes":1,"status_pes":2,"id_usr":4})"));
    TQuillboxToken token = TQuillboxToken::fromJson(Json::parse(R"({"access":"a1","refresh":"r1"})"));

    struct Case {
        const char* name;
        Json json;
        const char* full;
        const char* withoutEmpty;
    } cases[] = {
        {"file", arquivo.toJson(),
         R"({"download_arq":"S","alterar_arq":"S","excluir_arq":"S","status_arq":0,"content_type_arq":"application/pdf","cod_pas_arq":0,"descricao_arq":"","ocerizar_arq":"S","assinar_arq":"N","id_arq":0})",
         R"({"download_arq":"S","alterar_arq":"S","excluir_arq":"S","status_arq":0,"content_type_arq":"application/pdf","cod_pas_arq":0,"ocerizar_arq":"S","assinar_arq":"N","id_arq":0})"},
        {"folder", pasta.toJson(),
         R"({"descr_pas":"12/05/2024 - 14:05","cod_cad_pas":0,"raiz_pas":"N","alterar_pas":"S","excluir_pas":"S","abrir_pas":"S","criar_pas":"S","upload_pas":"S"})",
         R"({"descr_pas":"12/05/2024 - 14:05","cod_cad_pas":0,"raiz_pas":"N","alterar_pas":"S","excluir_pas":"S","abrir_pas":"S","criar_pas":"S","upload_pas":"S"})"},
        {"registration", cadastro.toJson(), R"({"tabela_cad":"","sistema_cad":"BQV","origem_cad":""})",
         R"({"sistema_cad":"BQV"})"},
        {"person", pessoa.toJson(),
         R"({"id_pes":9007199254740993,"tipo_pes":1,"documento_pes":"123","nome_pes":"José","status_pes":2})",
         R"({"id_pes":9007199254740993,"tipo_pes":1,"documento_pes":"123","nome_pes":"José","status_pes":2})"},
        {"token", token.toJson(), R"({"access":"a1","refresh":"r1"})", R"({"access":"a1","refresh":"r1"})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.json.dump(), c.full) << c.name;
        // Only empty strings are dropped, zeros stay: the file loses descricao_arq but keeps
        // status_arq and id_arq at 0, and the registration shrinks from three members to one.
        EXPECT_EQ(TJSONHelpers::ObjectToJSONObject(c.json).dump(), c.withoutEmpty) << c.name;
    }
}

TEST(QuillboxRecords, PersonAndTokenReadFromJson)
{
    // An identifier sent as text is accepted when it is a whole number: "77" becomes 77.
    const TQuillboxPessoa p = TQuillboxPessoa::fromJson(
        Json::parse(R"({"id_pes":"77","nome_pes":"Ana","id_usr":4,"login_usr":"ana"})"));
    EXPECT_EQ(p.Id, 77);
    EXPECT_EQ(p.Nome, QStringLiteral("Ana"));
    EXPECT_EQ(p.IdUsuario, 0); // filled by the person lookup, never read
    EXPECT_TRUE(p.Login.isEmpty());

    // Values are refused, not cut to fit: 18446744073709551615 is 2^64 - 1, above the signed
    // 64-bit maximum, while 70000 and -40000 lie outside the signed 16-bit range of -32768 to
    // 32767.
    for (const char* wrong : {R"({"id_pes":"abc"})", R"({"id_pes":1.5})", R"({"id_pes":true})",
                              R"({"id_pes":18446744073709551615})", R"({"tipo_pes":70000})", R"({"status_pes":-40000})",
                              R"({"nome_pes":{"a":1}})", R"({"documento_pes":true})"})
        EXPECT_THROW(TQuillboxPessoa::fromJson(Json::parse(wrong)), net::JsonError) << wrong;
    EXPECT_THROW(TQuillboxToken::fromJson(Json::parse(R"({"access":123,"refresh":"r1"})")), net::JsonError);

    // Reading keeps the text as it came, "a1"; only the setters put "Bearer " in front.
    TQuillboxToken t = TQuillboxToken::fromJson(Json::parse(R"({"access":"a1","refresh":"r1"})"));
    EXPECT_EQ(t.Access(), QStringLiteral("a1"));
    t.SetAccess(QStringLiteral("a2"));
    t.SetRefresh(QStringLiteral("r2"));
    EXPECT_EQ(t.Access(), QStringLiteral("Bearer a2"));
    EXPECT_EQ(t.Refresh(), QStringLiteral("Bearer r2"));
}

TEST(QuillboxRecords, SixtyFourBitIdentifiersRoundTrip)
{
    TQuillboxFilesArquivo a;
    // Both values are odd and above 2^53, so a detour through a double would change them: ...993
    // would become ...992 and ...995 would become ...996.
    a.Id = 9007199254740993LL;
    a.Pasta = 9007199254740995LL;
    const Json back = Json::parse(a.toJson().dump());
    EXPECT_EQ(back["id_arq"].get<qint64>(), 9007199254740993LL);
    EXPECT_EQ(net::jsonId(back["cod_pas_arq"]), 9007199254740995LL);
    // Looks at the text itself, since the digits must be written out in full for the service to
    // read them.
    EXPECT_NE(a.toJson().dump().find("9007199254740993"), std::string::npos);
}

/*
 * Checks how settings are read, written and turned into folders, from raw INI bytes up to the
 * place where a user's own copy lives. The tests write INI files into the fixture's home folder,
 * call the code, then compare returned paths, file bytes or error texts. Year, server and root
 * settings feed the path kinds, while the terminal server setting and the environment decide which
 * settings folder is used. Environment variables and configuration must therefore be in place
 * before the call that reads them.
 */
#include "IniFixture.h"

#include "data/Configuracao.h"
#include "data/IniFile.h"
#include "data/TrataErros.h"

#include <QFileInfo>

using namespace orvo;

// ---------------------------------------------------------------- INI file

TEST_F(IniFixture, IniReadsWithoutRegardToCaseAndDecodesCp1252)
{
    // The file is stored in lower case and looked up in upper case below, so locating it must
    // ignore case as well. The value " 2025 " is expected back without its blanks, and 0xE7 and
    // 0xE3 are the single cp1252 bytes for "ç" and "ã".
    writeRaw("[orvo]\r\nano = 2025 \r\nCaminho_Base_Dados=C:\\Licita\xe7\xe3o\\\r\n; comment=x\r\n", {},
             QStringLiteral("orvo.ini"));
    const IniFile ini(IniFile::locate(home(), QStringLiteral("ORVO.INI")));
    EXPECT_TRUE(ini.exists());
    EXPECT_EQ(ini.readString("ORVO", "Ano"), "2025");
    EXPECT_EQ(ini.readString("Orvo", "CAMINHO_BASE_DADOS"), QString::fromUtf8("C:\\Licitação\\"));
    // A line starting with a semicolon defines no key, so the caller's default comes back.
    EXPECT_EQ(ini.readString("ORVO", "comment", "none"), "none");
    EXPECT_EQ(ini.readString("OUTRA", "Ano", "d"), "d");
}

TEST_F(IniFixture, IniWriteChangesOnlyItsLineAndKeepsTheMode)
{
    // The comment, the blank line between sections and the CRLF endings are all there to be found
    // untouched after the writes.
    const QByteArray original = "; suite settings\r\n[ORVO]\r\nAno=2024\r\nServidor=srv\r\n\r\n[PARAMINDIVIDUAL]\r\nZOOM=100\r\n";
    writeRaw(original);
    const QString path = home() + "ORVO.INI";
    // This mode is unlikely to be what a newly created file would get, so a writer that replaces
    // the file without restoring the permissions fails the last check.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

    IniFile ini(path);
    // The key is found regardless of case, but its line is rewritten with the caller's spelling:
    // "Ano=2024" becomes "ANO=2025", while the section header keeps its own.
    ini.writeString("orvo", "ANO", "2025");
    // A new key goes after the last filled line of its section, before the blank line, so it does
    // not drift into the next section.
    ini.writeString("ORVO", "Tipo", QString::fromUtf8("Estação"));
    // An unknown section is appended at the end of the file, spelled as the caller gave it.
    ini.writeString("analytics", "Estado", "SP");
    // A key written again, new a moment ago or not, keeps its one line.
    ini.writeString("ORVO", "Tipo", "TERMINAL");
    ini.writeString("analytics", "estado", "MT");

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("; suite settings\r\n[ORVO]\r\nANO=2025\r\nServidor=srv\r\nTipo=TERMINAL\r\n\r\n"
                                      "[PARAMINDIVIDUAL]\r\nZOOM=100\r\n[analytics]\r\nestado=MT\r\n"));
    // A new object reads the file again, so the value comes from the disk and not from the
    // writer's memory.
    EXPECT_EQ(IniFile(path).readString("ANALYTICS", "Estado"), "MT");
    // Qt also reports the rights of the current user as separate flags; the mask leaves only the
    // owner, group and other bits to compare.
    const auto unixBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup
        | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(path) & unixBits, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
}

TEST_F(IniFixture, IniRefusesUtf8AndUnstorableText)
{
    // These bytes are UTF-8. Read as cp1252 they would decode without any error into "LicitaÃ§Ã£o"
    // and point to a wrong folder, so the constructor has to refuse them.
    writeRaw("[ORVO]\r\nCaminho_Base_Dados=/dados/Licita\xc3\xa7\xc3\xa3o/\r\n");
    EXPECT_THROW(IniFile(home() + "ORVO.INI"), IniError);
    try {
        IniFile ini(home() + "ORVO.INI");
    } catch (const IniError& e) {
        EXPECT_NE(std::string(e.what()).find("UTF-8"), std::string::npos) << e.what();
    }

    // This file does not exist yet, so the failure comes from the text alone: the check mark has
    // no byte in cp1252.
    IniFile fresh(home() + "outro.ini");
    EXPECT_THROW(fresh.writeString("ORVO", "Nome", QString::fromUtf8("✓")), IniError);
}

// ---------------------------------------------------------------- path kinds

struct PathCase {
    const char* name;
    // True writes the full set of server keys; false writes only the year and one local root, and
    // the linux field is then not used.
    bool server;
    bool linux;
    const char* kind;
    const char* expected; // "/" in the table stands for the native separator where it is one
    const char* so = nullptr; // SO_Servidor as written, when not "LINUX" or "WINDOWS"
};

// GoogleTest finds this function by argument lookup; without it, a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << c.name;
}

class PathKinds : public IniFixture, public ::testing::WithParamInterface<PathCase> {};

// Each case writes its settings, resolves one kind and compares the whole path, separators
// included.
TEST_P(PathKinds, CaminhoPorTipo)
{
    const PathCase& c = GetParam();
    const std::string base = home().toStdString();
    // The database, the photos and the shared folder get different roots, and the two servers
    // different names, so a kind that reads the wrong setting shows up in the result.
    if (c.server)
        writeIni({{"Ano", "2025"},
                  {"Servidor", "srv"},
                  {"ServidorFOTOS", "fotos"},
                  {"SO_Servidor", c.so ? c.so : (c.linux ? "LINUX" : "WINDOWS")},
                  {"Caminho_Base_Dados", c.linux ? "/dados/" : "C:\\Dados\\"},
                  {"Caminho_Base_Fotos", c.linux ? "/fotos/" : "C:\\Fotos\\"},
                  {"Diretorio_Servidor", base + "ws/"}});
    else
        writeIni({{"Ano", "2025"}, {"Caminho_Base_Dados", base + "Orvo_8/Cidades/X/"}});
    // The table is built before any fixture exists, so the home folder can only be filled in here.
    QString expected = QString::fromUtf8(c.expected);
    expected.replace("{HOME}", home());
    EXPECT_EQ(CaminhoPorTipo(QString::fromLatin1(c.kind)), expected) << c.name;
}

// With the year 2025, a number in the kind is a distance in years: BA3 and B3A give 2022, BP2
// gives 2027, and BA or BP without a number move by one. BK kinds leave out the "srv:" prefix that
// B carries. An unknown kind gives an empty text with a server but the table definitions folder
// without one, which is also where a local DS ends up.
INSTANTIATE_TEST_SUITE_P(
    Table, PathKinds,
    ::testing::Values(
        PathCase{"LinuxServerB", true, true, "B", "srv:/dados/ARQ2025/"},
        PathCase{"LinuxServerBA", true, true, "BA", "srv:/dados/ARQ2024/"},
        PathCase{"LinuxServerBA3", true, true, "BA3", "srv:/dados/ARQ2022/"},
        PathCase{"LinuxServerLowerCaseBa3", true, true, "ba3", "srv:/dados/ARQ2022/"},
        PathCase{"LinuxServerBP", true, true, "BP", "srv:/dados/ARQ2026/"},
        PathCase{"LinuxServerBP2", true, true, "BP2", "srv:/dados/ARQ2027/"},
        PathCase{"LinuxServerBS", true, true, "BS", "srv:/dados/ARQ2026/"},
        PathCase{"LinuxServerB3A", true, true, "B3A", "srv:/dados/ARQ2022/"},
        PathCase{"LinuxServerB5A", true, true, "B5A", "srv:/dados/ARQ2020/"},
        PathCase{"LinuxServerBF", true, true, "BF", "fotos:/fotos/FOTOS/ORVOFOTOS.FDB"},
        PathCase{"LinuxServerBK", true, true, "BK", "/dados/ARQ2025/"},
        PathCase{"LinuxServerTB", true, true, "TB", "srv:/dados/TABDEF/"},
        PathCase{"LowerCaseLinuxB", true, true, "B", "srv:/dados/ARQ2025/", "linux"},
        PathCase{"MixedCaseLinuxBA", true, true, "BA", "srv:/dados/ARQ2024/", "Linux"},
        PathCase{"LinuxWithBlanksBP", true, true, "BP", "srv:/dados/ARQ2026/", " Linux "},
        PathCase{"MixedCaseLinuxTB", true, true, "TB", "srv:/dados/TABDEF/", "LiNuX"},
        PathCase{"WindowsServerB", true, false, "B", "srv:C:\\Dados\\ARQ2025\\"},
        PathCase{"WindowsServerBA2", true, false, "BA2", "srv:C:\\Dados\\ARQ2023\\"},
        PathCase{"WindowsServerBKT", true, false, "BKT", "C:\\Dados\\ARQ2025\\TEMP\\"},
        PathCase{"ServerD", true, false, "D", "{HOME}ws/ARQ2025/"},
        PathCase{"ServerDA", true, false, "DA", "{HOME}ws/ARQ2024/"},
        PathCase{"ServerDs2", true, false, "ds2", "{HOME}ws/ARQ2023/"},
        PathCase{"ServerDS", true, false, "DS", "{HOME}ws/ARQ2026/"},
        PathCase{"ServerAP", true, false, "AP", "{HOME}ws/"},
        PathCase{"ServerTPD", true, false, "TPD", "{HOME}ws/ARQ2025/TEMP/"},
        PathCase{"ServerTPB", true, false, "TPB", "C:\\Dados\\ARQ2025\\TEMP\\"},
        PathCase{"ServerUnknown", true, false, "ZZ", ""},
        PathCase{"LocalB", false, false, "B", "{HOME}Orvo_8/Cidades/X/ARQ2025/"},
        PathCase{"LocalD", false, false, "D", "{HOME}Orvo_8/Cidades/X/ARQ2025/"},
        PathCase{"LocalBA", false, false, "BA", "{HOME}Orvo_8/Cidades/X/ARQ2024/"},
        PathCase{"LocalDA4", false, false, "DA4", "{HOME}Orvo_8/Cidades/X/ARQ2021/"},
        PathCase{"LocalB2A", false, false, "B2A", "{HOME}Orvo_8/Cidades/X/ARQ2023/"},
        PathCase{"LocalAP", false, false, "AP", "{HOME}Orvo_8/Cidades/X/"},
        PathCase{"LocalDE", false, false, "DE", "{HOME}Orvo_8/Cidades/X/ARQ2025/EXPORTA/"},
        PathCase{"LocalEXE", false, false, "EXE", "{HOME}ORVO_8/"},
        PathCase{"LocalUnknownIsTableDefinitions", false, false, "XYZ", "{HOME}ORVO_8/TABDEF/"},
        PathCase{"LocalDSIsNotALocalKind", false, false, "DS", "{HOME}ORVO_8/TABDEF/"}),
    [](const auto& info) { return std::string(info.param.name); });

// Resolving these kinds has a side effect: the folder exists once the path has been returned.
TEST_F(IniFixture, PathKindsCreateTheirFolders)
{
    writeIni({{"Ano", "2025"}, {"Caminho_Base_Dados", home().toStdString() + "dados/"}});
    EXPECT_TRUE(QFileInfo(CaminhoPorTipo("BKAD")).isDir());
    EXPECT_TRUE(QFileInfo(CaminhoPorTipo("RTM")).isDir());
    // TEMP must still be absent after the two calls above, which shows that each kind creates its
    // own folder and that the next line is what makes this one.
    EXPECT_FALSE(QFileInfo(home() + "dados/ARQ2025/TEMP").isDir());
    EXPECT_TRUE(QFileInfo(CaminhoPorTipo("TPB")).isDir());
}

TEST_F(IniFixture, FolderThatCannotBeCreatedIsReported)
{
    // An ordinary file takes the name the base folder needs, so creation fails whatever rights the
    // test runs with.
    writeRaw("not a folder", home(), "bloqueio");
    writeIni({{"Ano", "2025"}, {"Caminho_Base_Dados", home().toStdString() + "bloqueio/"}});
    try {
        CaminhoPorTipo("DE");
        FAIL() << "no error";
    } catch (const CaminhoError& e) {
        // The message quotes the full path that was wanted, not the parent that blocked it.
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QString::fromUtf8("Não é possível criar o diretório: ") + home() + "bloqueio/ARQ2025/EXPORTA/");
    }
}

TEST_F(IniFixture, YearThatIsNotANumber)
{
    // B only joins the text into the folder name, whereas BA has to subtract from the year and so
    // needs a number.
    writeIni({{"Ano", "20x5"}, {"Caminho_Base_Dados", "/dados/"}});
    EXPECT_EQ(CaminhoPorTipo("B"), "/dados/ARQ20x5/"); // the text kinds take the text as it is
    EXPECT_THROW(CaminhoPorTipo("BA"), CaminhoError);

    // A huge value is quoted cut short.
    writeIni({{"Ano", std::string(5000, '7') + "x"}, {"Caminho_Base_Dados", "/dados/"}});
    // The value is 5001 characters long; the message may show only its first digits and an
    // ellipsis, which keeps it short enough for a message box.
    try {
        CaminhoPorTipo("BA");
        FAIL();
    } catch (const CaminhoError& e) {
        const QString m = QString::fromUtf8(e.what());
        EXPECT_TRUE(m.contains("'77777777777777777777...'")) << qPrintable(m);
        EXPECT_LT(m.size(), 200);
    }
}

// ---------------------------------------------------------------- program settings

TEST_F(IniFixture, ProgramSettingsFileIsCheckedBeforeUse)
{
    using P = QFile::Permission;
    const QFile::Permissions owner = P::ReadOwner | P::WriteOwner;
    // Permission errors and syntax errors share one table. Reading by the group is accepted, but
    // writing by the group or any access by others is refused. Line numbers in the messages count
    // from 1, and comments, blank lines and mixed line endings are allowed. The explicit length on
    // the random bytes keeps the embedded zero byte, which would otherwise end the text.
    struct {
        const char* name;
        QByteArray content;
        QFile::Permissions mode;
        const char* error; // empty: loads
    } cases[] = {
        {"owner and group read", "[banco]\nusuario=conta\nsenha=s\n", owner | P::ReadGroup, ""},
        {"comments and blank lines", "; conta do banco\n# outra nota\n\n[banco]\r\nusuario=conta\r\n", owner, ""},
        {"group may write", "[banco]\nusuario=conta\n", owner | P::ReadGroup | P::WriteGroup,
         "pode ser alterado por outros usuários do seu grupo"},
        {"others may read", "[banco]\nusuario=conta\n", owner | P::ReadOther, "pode ser lido por qualquer usuário"},
        {"others may write", "[banco]\nusuario=conta\n", owner | P::WriteOther, "pode ser lido por qualquer usuário"},
        {"random bytes", QByteArray("\x8f\x01\xfe\xffsegredo\x00\x13\x9d", 12) + "\n[banco]\nusuario=conta\n", owner,
         "a linha 1 não foi entendida"},
        {"a key outside any section", "senha=segredo\n[banco]\nusuario=conta\n", owner, "a linha 1 não foi entendida"},
        {"a line that is no key", "[banco]\nusuario=conta\nsenha segredo\n", owner, "a linha 3 não foi entendida"},
    };
    const QString path = home() + "quorvane.conf";
    for (const auto& c : cases) {
        writeRaw(c.content, home(), "quorvane.conf");
        // Set after the write, because a new file's mode depends on the umask and a reused one may
        // still have the previous case's mode.
        ASSERT_TRUE(QFile::setPermissions(path, c.mode)) << c.name;
        if (!*c.error) {
            EXPECT_EQ(Configuracao::carregar().usuarioBanco, "conta") << c.name;
            continue;
        }
        try {
            Configuracao::carregar();
            // A non-fatal failure, so the remaining cases still run.
            ADD_FAILURE() << "loaded: " << c.name;
        } catch (const IniError& e) {
            const QString m = QString::fromUtf8(e.what());
            EXPECT_TRUE(m.contains(QString::fromUtf8(c.error))) << c.name << ": " << qPrintable(m);
            EXPECT_FALSE(m.contains("segredo")) << c.name; // the line may hold a password
        }
    }
}

// The path is cut after the suite's folder, found in any case and returned as "ORVO_8" without a
// trailing separator. A path that lacks that folder comes back unchanged, final separator
// included.
TEST(PathRoot, RaizDoCaminho)
{
    EXPECT_EQ(RaizDoCaminho("C:\\Vantrell\\ORVO_8\\Cidades\\X\\"), "C:\\Vantrell\\ORVO_8");
    EXPECT_EQ(RaizDoCaminho("/srv/vantrell/orvo_8/x/"), "/srv/vantrell/ORVO_8");
    EXPECT_EQ(RaizDoCaminho("/dados/"), "/dados/");
}

// ---------------------------------------------------------------- settings folder

class SettingsFolder : public IniFixture {
protected:
    // Only a path: nothing here creates the folder, so each test decides whether it is missing,
    // creatable or blocked.
    QString appData() const { return home() + "appdata"; }
    // The final slash is part of the expected result, and file names are appended straight to it.
    QString userFolder() const { return appData() + "/Vantrell/ORVO_8/"; }
};

TEST_F(SettingsFolder, NotATerminalServerUsesTheProgramFolder)
{
    // Only an upper-case S turns the per-user folder on; "s" does not, unlike the lookup of keys,
    // which ignores case.
    for (const char* value : {"N", "s", ""}) {
        writeIni({{"TERMINAL_SERVICES", value}});
        // APPDATA is set although it should go unused, so the program folder is chosen because of
        // the setting and not for lack of a variable.
        setenv("APPDATA", qPrintable(appData()), 1);
        EXPECT_EQ(PastaDoIni("ORVO.INI"), home()) << value;
    }
}

TEST_F(SettingsFolder, TerminalServerCopiesOnceAndKeepsTheCopy)
{
    // Blanks around the S are ignored.
    writeIni({{"TERMINAL_SERVICES", " S "}, {"Ano", "2025"}});
    setenv("APPDATA", qPrintable(appData()), 1);
    EXPECT_EQ(PastaDoIni("ORVO.INI"), userFolder());
    // Asking for the folder is what makes the copy; no separate call is needed.
    EXPECT_TRUE(QFileInfo::exists(userFolder() + "ORVO.INI"));

    // A newer program copy does not replace the user's own.
    writeIni({{"TERMINAL_SERVICES", "S"}, {"Ano", "2026"}});
    EXPECT_EQ(PastaDoIni("ORVO.INI"), userFolder());
    // The year is still 2025 although the program's file now says 2026, so changes to the
    // program's file do not reach a user who already has a copy.
    EXPECT_EQ(IniFile(userFolder() + "ORVO.INI").readString("ORVO", "Ano"), "2025");
}

TEST_F(SettingsFolder, FailedCopyFallsBackToTheProgramFolder)
{
    writeIni({{"TERMINAL_SERVICES", "S"}});
    // A file named like the APPDATA folder stops the user folder from being created, so there is
    // nowhere to copy to.
    writeRaw("a file where the folder should be", home(), "appdata");
    setenv("APPDATA", qPrintable(appData()), 1);
    EXPECT_EQ(PastaDoIni("ORVO.INI"), home());
}

TEST_F(SettingsFolder, NoAppDataUsesTheProgramFolder)
{
    // The setting asks for a per-user folder, but this test sets no APPDATA to build it from, so
    // the answer falls back instead of failing.
    writeIni({{"TERMINAL_SERVICES", "S"}});
    EXPECT_EQ(PastaDoIni("ORVO.INI"), home());
}

TEST_F(SettingsFolder, InstallationKeyAddsTheContainingFolder)
{
    // The program lives in <tmp>/Cidade X/ORVO: the per-user folder gains "Cidade_X".
    const QString exe = home() + "Cidade X/ORVO";
    QDir().mkpath(exe);
    // Moves the program folder, so the INI file has to be written there, which the second argument
    // of writeIni does.
    setenv("QUORVANE_HOME", qPrintable(exe), 1);
    writeIni({{"TERMINAL_SERVICES", "S"}, {"TERMINAL_SERVICES_INSTALL_VANTRELL_CIDADE_ORVO_EXES", "S"}}, exe);
    setenv("APPDATA", qPrintable(appData()), 1);
    // The blank in the parent folder's name becomes an underscore in the added level.
    EXPECT_EQ(PastaDoIni("ORVO.INI"), appData() + "/Vantrell/Cidade_X/ORVO_8/");
}

TEST_F(SettingsFolder, InstallerDomainAddsTheContainingFolder)
{
    const QString exe = home() + "Serena/ORVO";
    QDir().mkpath(exe);
    setenv("QUORVANE_HOME", qPrintable(exe), 1);
    writeIni({{"TERMINAL_SERVICES", "S"}}, exe);
    setenv("APPDATA", qPrintable(appData()), 1);
    // The domain is handed over directly, so no configuration file has to be written. The INI file
    // here lacks the installation key, which leaves the domain as the only reason for an extra
    // level.
    Configuracao c;
    c.dominioInstalador = "VANTRELL";
    definirConfiguracao(c);

    // Another domain adds nothing. The second value matches despite its case and blanks, and the
    // changed result shows that the variable is read again at each call.
    setenv("USERDOMAIN", "prefeitura", 1);
    EXPECT_EQ(PastaDoIni("ORVO.INI"), userFolder());
    setenv("USERDOMAIN", " vantrell ", 1);
    EXPECT_EQ(PastaDoIni("ORVO.INI"), appData() + "/Vantrell/Serena/ORVO_8/");
}

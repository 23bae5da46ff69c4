/*
 * Keeps a numbered table of English texts with their Portuguese wording and feeds the part of it
 * that Qt also shows into Qt's translation lookup. A second table links Qt's context and source
 * text to entry numbers; the translator joins both tables into one hash when constructed and
 * afterwards only looks things up there. The install functions hook into the running application:
 * two translators, an event filter that rewords the OK button of message boxes, and a replacement
 * for the system locale. File-level pointers remember what is installed, so repeated calls add
 * nothing twice and the remove functions know what to undo. The text installation needs an
 * application object to exist first.
 */
#include "data/MsgPTBR.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QtCore/private/qlocale_p.h>

#include <memory>

namespace orvo {
namespace {

// Entry numbers start at 1 and run without gaps, because textoPlataforma finds an entry by
// position and never reads numero. Inserting or dropping a row in the middle would shift every
// later text and silently change what kContrapartes refers to. English texts repeat ("OK" is both
// 2 and 75, "Cancel" both 3 and 76), so the number identifies an entry and the English text does
// not. Placeholders such as %s and %d keep the order of the English text, and in the file filters
// (140, 172) only the captions are translated, not the patterns after each bar.
const std::vector<TextoPlataforma> kTextos = {
    {1, "&Yes", "&Sim"},
    {2, "OK", "Ok"},
    {3, "Cancel", "Cancelar"},
    {4, "&No", "&Não"},
    {5, "Warning", "Aviso"},
    {6, "Error", "Erro"},
    {7, "Information", "Informação"},
    {8, "Confirm", "Confirme"},
    {9, "&Help", "&Ajuda"},
    {10, "No help available", "Não há arquivo de ajuda"},
    {11, "Help", "Ajuda"},
    {12, "&Abort", "&Abortar"},
    {13, "&Retry", "&Repetir"},
    {14, "&Ignore", "&Ignorar"},
    {15, "&All", "&Todos"},
    {16, "N&o to All", "N&ão para Todos"},
    {17, "Yes to &All", "Sim para &Todos"},
    {18, "&Close", "&Fechar"},
    {19, "Open", "Abrir"},
    {20, "Can't write to a read-only resource stream",
     "Não é possível gravar em um fluxo de recursos somente leitura"},
    {21, "WriteObject called twice for the same instance", "WriteObject chamado duas vezes para a mesma instância"},
    {22, "Resource %s is of incorrect class", "O recurso %s é de uma classe incorreta"},
    {23, "Tab index out of bounds", "Índice de aba fora dos limites"},
    {24, "Tab position incompatible with current tab style", "Posição da aba incompatível com o estilo de aba atual"},
    {25, "Tab style incompatible with current tab position", "Estilo de aba incompatível com a posição de aba atual"},
    {26, "Bitmap image is not valid", "A imagem bitmap não é válida"},
    {27, "Icon image is not valid", "A imagem do ícone não é válida"},
    {28, "Metafile is not valid", "O metafile não é válido"},
    {29, "Invalid pixel format", "Formato de pixel inválido"},
    {30, "Invalid image", "Imagem inválida"},
    {31, "Bitmap is empty", "O bitmap está vazio"},
    {32, "Scan line index out of range", "Índice de linha de varredura fora do intervalo"},
    {33, "Cannot change the size of an icon", "Não é possível alterar o tamanho de um ícone"},
    {34, "Cannot change the size of a WIC Image", "Não é possível alterar o tamanho de uma imagem WIC"},
    {35, "Invalid operation on TOleGraphic", "Operação inválida em TOleGraphic"},
    {36, "Unknown picture file extension (.%s)", "Extensão de arquivo de imagem desconhecida (.%s)"},
    {37, "Unsupported clipboard format", "Formato da área de transferência não suportado"},
    {38, "Out of system resources", "Recursos do sistema esgotados"},
    {39, "Canvas does not allow drawing", "O canvas não permite desenho"},
    {40, "Text format flag '%s' not supported", "Indicador de formato de texto '%s' não suportado"},
    {41, "Invalid image size", "Tamanho de imagem inválido"},
    {42, "Too many images", "Imagens demais"},
    {43, "Image dimensions do not match image list dimensions",
     "As dimensões da imagem não correspondem às dimensões da lista de imagens"},
    {44, "Invalid ImageList", "ImageList inválida"},
    {45, "Unable to Replace Image", "Não foi possível substituir a imagem"},
    {46, "Invalid ImageList Index", "Índice de ImageList inválido"},
    {47, "Failed to read ImageList data from stream", "Falha ao ler os dados da ImageList do fluxo"},
    {48, "Failed to write ImageList data to stream", "Falha ao gravar os dados da ImageList no fluxo"},
    {49, "Error creating window device context", "Erro ao criar o contexto de dispositivo da janela"},
    {50, "Client of TDrag not initialized", "Cliente de TDrag não inicializado"},
    {51, "Error creating window class", "Erro ao criar a classe da janela"},
    {52, "Error creating window", "Erro ao criar a janela"},
    {53, "Cannot focus a disabled or invisible window", "Não é possível focar uma janela desabilitada ou invisível"},
    {54, "Control '%s' has no parent window", "O controle '%s' não tem janela pai"},
    {55, "Parent given is not a parent of '%s'", "O pai informado não é pai de '%s'"},
    {56, "Cannot hide an MDI Child Form", "Não é possível ocultar um formulário filho MDI"},
    {57, "Cannot change Visible in OnShow or OnHide", "Não é possível alterar Visible em OnShow ou OnHide"},
    {58, "Cannot make a visible window modal", "Não é possível tornar modal uma janela visível"},
    {59, "Scrollbar property out of range", "Propriedade da barra de rolagem fora do intervalo"},
    {60, "%s property out of range", "Propriedade %s fora do intervalo"},
    {61, "Menu index out of range", "Índice de menu fora do intervalo"},
    {62, "Menu inserted twice", "Menu inserido duas vezes"},
    {63, "Sub-menu is not in menu", "O submenu não está no menu"},
    {64, "Not enough timers available", "Não há temporizadores suficientes disponíveis"},
    {65, "Printer is not currently printing", "A impressora não está imprimindo no momento"},
    {66, "Printing in progress", "Impressão em andamento"},
    {67, "Printer index out of range", "Índice de impressora fora do intervalo"},
    {68, "Printer selected is not valid", "A impressora selecionada não é válida"},
    {69, "%s on %s", "%s em %s"},
    {70, "GroupIndex cannot be less than a previous menu item's GroupIndex",
     "GroupIndex não pode ser menor que o GroupIndex de um item de menu anterior"},
    {71, "Cannot have more than one MDI form per application",
     "Não é possível ter mais de um formulário MDI por aplicação"},
    {72, "Cannot create form. No MDI forms are currently active",
     "Não é possível criar o formulário. Nenhum formulário MDI está ativo"},
    {73, "Can only modify an image if it contains a bitmap",
     "Só é possível modificar uma imagem se ela contiver um bitmap"},
    {74, "A control cannot have itself as its parent", "Um controle não pode ser pai de si mesmo"},
    {75, "OK", "OK"},
    {76, "Cancel", "Cancelar"},
    {77, "&Yes", "&Sim"},
    {78, "&No", "&Não"},
    {79, "&Help", "&Ajuda"},
    {80, "&Close", "&Fechar"},
    {81, "&Ignore", "&Ignorar"},
    {82, "&Retry", "&Repetir"},
    {83, "Abort", "Abortar"},
    {84, "&All", "&Todos"},
    {85, "Cannot drag a form", "Não é possível arrastar um formulário"},
    {86, "An error returned from DDE  ($0%x)", "Um erro retornado do DDE  ($0%x)"},
    {87, "DDE Error - conversation not established ($0%x)", "Erro de DDE - conversação não estabelecida ($0%x)"},
    {88, "Error occurred when DDE ran out of memory ($0%x)", "Ocorreu um erro quando o DDE ficou sem memória ($0%x)"},
    {89, "Unable to connect DDE conversation", "Não foi possível conectar a conversação DDE"},
    {90, "FB", "FB"},
    {91, "FG", "FG"},
    {92, "BG", "BG"},
    {93, "Cannot load older version of TShape", "Não é possível carregar uma versão anterior de TShape"},
    {94, "Metafiles", "Metafiles"},
    {95, "Enhanced Metafiles", "Metafiles avançados"},
    {96, "Icons", "Ícones"},
    {97, "Bitmaps", "Bitmaps"},
    {98, "TIFF Images", "Imagens TIFF"},
    {99, "Grid too large for operation", "Grade grande demais para a operação"},
    {100, "Too many rows or columns deleted", "Linhas ou colunas demais excluídas"},
    {101, "Grid index out of range", "Índice da grade fora do intervalo"},
    {102, "Fixed column count must be less than column count",
     "O número de colunas fixas deve ser menor que o número de colunas"},
    {103, "Fixed row count must be less than row count",
     "O número de linhas fixas deve ser menor que o número de linhas"},
    {104, "Cannot insert or delete rows from grid", "Não é possível inserir ou excluir linhas da grade"},
    {105, "Invalid Enum Value", "Valor de enumeração inválido"},
    {106, "Invalid numeric value", "Valor numérico inválido"},
    {107, "Outline index not found", "Índice de contorno não encontrado"},
    {108, "Parent must be expanded", "O pai deve estar expandido"},
    {109, "Invalid value for current item", "Valor inválido para o item atual"},
    {110, "Invalid input value", "Valor de entrada inválido"},
    {111, "Invalid input value.  Use escape key to abandon changes",
     "Valor de entrada inválido. Use a chave escape para abandonar as alterações"},
    {112, "Invalid outline index", "Índice de contorno inválido"},
    {113, "Incorrect level assignment", "Atribuição de nível incorreta"},
    {114, "Invalid selection", "seleção inválida"},
    {115, "File load error", "Falha ao carregar arquivo"},
    {116, "Line too long", "Linha muito grande"},
    {117, "Maximum outline depth exceeded",
     "Limite máximo da profundidade de contorno (Outline depth) foi ultrapassado"},
    {118, "BkSp", "BkSp"},
    {119, "Tab", "Tab"},
    {120, "Esc", "Esc"},
    {121, "Enter", "Enter"},
    {122, "Space", "Espaço"},
    {123, "PgUp", "PgUp"},
    {124, "PgDn", "PgDn"},
    {125, "End", "Fim"},
    {126, "Home", "Início"},
    {127, "Left", "Esquerda"},
    {128, "Up", "Cima"},
    {129, "Right", "Direita"},
    {130, "Down", "Baixo"},
    {131, "Ins", "Ins"},
    {132, "Del", "Del"},
    {133, "Shift+", "Shift+"},
    {134, "Ctrl+", "Ctrl+"},
    {135, "Alt+", "Alt+"},
    {136, "(Unknown)", "(Desconhecido)"},
    {137, "(None)", "(Nenhum)"},
    {138, "Value must be between %d and %d", "O valor deve estar entre %d e %d"},
    {139, "Invalid argument to date encode", "Argumento inválido para date encode"},
    {140, "All files (*.*)|*.*", "Todos os arquivos (*.*)|*.*"},
    {141, "All", "Todos"},
    {142, ": [ - no volume label - ]", ": [ - sem rótulo de volume - ]"},
    {143, "Unable to insert a line", "Não foi possível inserir uma linha"},
    {144, "The specified directory does not exist. Create it?", "O diretório informado não existe. Deseja criá-lo?"},
    {145, "Select Directory", "Selecione um diretório"},
    {146, "Directory &Name:", "Nome do &diretório:"},
    {147, "D&rives:", "D&rives:"},
    {148, "&Directories:", "&Diretórios:"},
    {149, "&Files: (*.*)", "&Arquivos: (*.*)"},
    {150, "Ne&twork...", "&Rede..."},
    {151, "Color", "Cor"},
    {152, "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
    {153, "Invalid clipboard format", "Formato da área de transferência inválido"},
    {154, "Clipboard does not support Icons", "A área de transferência não suporta ícones"},
    {155, "Cannot open clipboard: %s", "Não é possível abrir a área de transferência: %s"},
    {156, "Default", "Padrão"},
    {157, "Text exceeds memo capacity", "O texto utrapassa o limite do memo"},
    {158, "Custom Colors", "Cores personalizadas"},
    {159, "Operation not supported on selected printer", "Operação não suportada na impressora selecionada"},
    {160, "There is no default printer currently selected", "Não há nenhuma impressora padrão selecionada"},
    {161, "Unable to write to %s", "Não foi possível gravar em %s"},
    {162, "Bits index out of range", "Índice de bits fora do intervalo"},
    {163, "(Untitled)", "(Sem título)"},
    {164, "Invalid data type for '%s'", "Tipo de dados inválido para '%s'"},
    {165, "Unknown RichEdit conversion file extension (.%s)",
     "Conversão do arquivo com estensão (.%s) desconhecida para RichEdit"},
    {166, "Menu '%s' is already being used by another form", "O menu '%s' já está sendo usado por outro formulário"},
    {167, "Picture:", "Imagem:"},
    {168, " (%dx%d)", " (%dx%d)"},
    {169, "Preview", "Visualização"},
    {170, "Cannot open AVI", "Não é possível abrir o AVI"},
    {171, "No MCI device open", "Nenhum dispositivo MCI aberto"},
    {172, "All files (*.*)|*.*|Wave files (*.wav)|*.wav|Midi files (*.mid)|*.mid|Video for Windows (*.avi)|*.avi",
     "Todos os arquivos (*.*)|*.*|Arquivos Wave (*.wav)|*.wav|Arquivos Midi (*.mid)|*.mid|Vídeo para Windows (*.avi)|*.avi"},
    {173, "", ""},
    {174, "AVIVideo", "AVIVideo"},
    {175, "CDAudio", "CDAudio"},
    {176, "DAT", "DAT"},
    {177, "DigitalVideo", "DigitalVideo"},
    {178, "MMMovie", "MMMovie"},
    {179, "Other", "Outro"},
    {180, "Overlay", "Overlay"},
    {181, "Scanner", "Scanner"},
    {182, "Sequencer", "Sequenciador"},
    {183, "VCR", "VCR"},
    {184, "Videodisc", "Videodisco"},
    {185, "WaveAudio", "WaveAudio"},
    {186, "Unknown error code", "Código de erro desconhecido"},
    {187, "Bold Italic", "Negrito Itálico"},
    {188, "Bold", "Negrito"},
    {189, "Italic", "Itálico"},
    {190, "Regular", "Normal"},
    {191, "Properties", "Propriedades"},
    {192, "Service failed on %s: %s", "O serviço falhou em %s: %s"},
    {193, "execute", "executar"},
    {194, "start", "iniciar"},
    {195, "stop", "parar"},
    {196, "pause", "pausar"},
    {197, "continue", "continuar"},
    {198, "interrogate", "consultar"},
    {199, "shutdown", "desligar"},
    {200, "Service failed in custom message(%d): %s", "O serviço falhou na mensagem personalizada(%d): %s"},
    {201, "Service installed successfully", "Serviço instalado com sucesso"},
    {202, "Service \"%s\" failed to install with error: \"%s\"",
     "O serviço \"%s\" falhou ao instalar com o erro: \"%s\""},
    {203, "Service uninstalled successfully", "Serviço desinstalado com sucesso"},
    {204, "Service \"%s\" failed to uninstall with error: \"%s\"",
     "O serviço \"%s\" falhou ao desinstalar com o erro: \"%s\""},
    {205, "Docked control must have a name", "O controle encaixado deve ter um nome"},
    {206, "Error removing control from dock tree", "Erro ao remover o controle da árvore de encaixe"},
    {207, " - Dock zone not found", " - Zona de encaixe não encontrada"},
    {208, " - Dock zone has no control", " - A zona de encaixe não tem controle"},
    {209, "Error loading dock zone from the stream. Expecting version %d, but found %d.",
     "Erro ao carregar a zona de encaixe do fluxo. Esperada a versão %d, mas encontrada a %d."},
    {210, "All Commands", "Todos os comandos"},
    {211, "List does not allow duplicates ($0%x)", "A lista não permite duplicados ($0%x)"},
    {212, "Text not found: \"%s\"", "Texto não encontrado: \"%s\""},
    {213, "No default browser is specified", "Nenhum navegador padrão está definido"},
    {214, "Custom...", "Personalizar..."},
    {215, "Multiselect mode must be on for this feature",
     "O modo de seleção múltipla deve estar ativo para este recurso"},
    {216, "Length of value array must be >= length of prompt array",
     "O tamanho da matriz de valores deve ser >= o tamanho da matriz de perguntas"},
    {217, "Prompt array must not be empty", "A matriz de perguntas não pode estar vazia"},
    {218, "&Username", "&Usuário"},
    {219, "&Password", "&Senha"},
    {220, "&Domain", "&Domínio"},
    {221, "Login", "Login"},
    {222, "Key", "Chave"},
    {223, "Value", "Valor"},
    {224, "A key with the name of \"%s\" already exists", "Já existe uma chave com o nome de \"%s\""},
    {225, "Key \"%s\" not found", "Chave \"%s\" não encontrada"},
    {226, "goColMoving is not a supported option", "goColMoving não é uma operação suportada"},
    {227, "Key may not contain equals sign (\"=\")", "A chave não pode conter sinal de igual (\"=\")"},
    {228, "Error sending mail", "Erro ao enviar o email"},
    {229, "Cannot assign a subitem to an actionbar when one of it's parent's is already assigned to an actionbar",
     "Não é possível atribuir um subitem a uma barra de ações quando um de seus pais já está atribuído a uma barra de ações"},
    {230, "Item %s has subitems, delete anyway?", "O item %s tem subitens, excluir mesmo assim?"},
    {231, "You are not allowed to delete this item", "Você não tem permissão para excluir este item"},
    {232, "Item %s is not allowed to be moved", "O item %s não pode ser movido"},
    {233, "More Buttons", "Mais botões"},
    {234, "Error downloading URL: %s", "Erro ao baixar a URL: %s"},
    {235, "Unable to load %s", "Não foi possível carregar %s"},
    {236, "(All Actions)", "(Todas as ações)"},
    {237, "(No Category)", "(Sem categoria)"},
    {238, "Expand", "Expandir"},
    {239, "Error setting path: \"%s\"", "Erro ao definir o caminho: \"%s\""},
    {240, "Attempting to put items into a virtual style listbox",
     "Tentativa de colocar itens em uma listbox de estilo virtual"},
    {241, "Error loading previously saved settings file: %s\rWould you like to delete it?",
     "Erro ao carregar o arquivo de configurações salvo anteriormente: %s\rDeseja excluí-lo?"},
    {242, "Reset all usage data?", "Redefinir todos os dados de uso?"},
    {243, "Run", "Executar"},
    {244, "(No Name)", "(Sem nome)"},
    {245, "ActionManager must first be assigned", "O ActionManager deve ser atribuído primeiro"},
    {246, "&Add or Remove Buttons", "&Adicionar ou remover botões"},
    {247, "Reset Toolbar", "Redefinir barra de ferramentas"},
    {248, "&Customize...", "&Personalizar..."},
    {249, "Separator", "Separador"},
    {250, "Circular references not allowed", "Referências circulares não são permitidas"},
    {251, "%s does not allow hiding", "%s não permite ocultar"},
    {252, "Error setting %s.Count", "Erro ao definir %s.Count"},
    {253, "Listbox (%s) style must be virtual in order to set Count",
     "O estilo da listbox (%s) deve ser virtual para definir Count"},
    {254, "Unable to save settings", "Não foi possível salvar as configurações"},
    {255, "Would you like to reset to the default Priority Schedule?",
     "Deseja redefinir para a programação de prioridades padrão?"},
    {256, "No OnGetItem event handler assigned", "Nenhum manipulador de evento OnGetItem atribuído"},
    {257, "Invalid Colormap this ActionBand requires ColorMaps of type TCustomActionBarColorMapEx",
     "Colormap inválido: este ActionBand requer ColorMaps do tipo TCustomActionBarColorMapEx"},
    {258, "A style named %s has already been registered", "Um estilo chamado %s já foi registrado"},
    {259, "A style named %s has not been registered", "Um estilo chamado %s não foi registrado"},
    {260, "Standard Style", "Estilo padrão"},
    {261, "XP Style", "Estilo XP"},
    {262, "No ActionBand style unit present in the uses clause.\rYour application must include either XPStyleActnCtrls, StdStyleActnCtrls or a third party ActionBand style unit in its uses clause",
     "Nenhuma unit de estilo ActionBand presente na cláusula uses.\rSua aplicação deve incluir XPStyleActnCtrls, StdStyleActnCtrls ou uma unit de estilo ActionBand de terceiros em sua cláusula uses"},
    {263, "%s parameter in call to %s cannot be nil", "O parâmetro %s na chamada a %s não pode ser nil"},
    {264, "Invalid Color string", "Texto de cor inválido"},
    {265, "%s ActionManager property has not been assigned", "A propriedade ActionManager de %s não foi atribuída"},
    {266, "\"%s\" is an invalid path", "\"%s\" é um caminho inválido"},
    {267, "Invalid path", "Caminho inválido"},
    {268, "ANSI", "ANSI"},
    {269, "ASCII", "ASCII"},
    {270, "Unicode", "Unicode"},
    {271, "Big Endian Unicode", "Unicode Big Endian"},
    {272, "UTF-8", "UTF-8"},
    {273, "UTF-7", "UTF-7"},
    {274, "Encoding:", "Codificação:"},
    {275, "Cannot add columns or rows while expand style is fixed size",
     "Não é possível adicionar colunas ou linhas enquanto o estilo de expansão for de tamanho fixo"},
    {276, "'%d' is not a valid span", "'%d' não é uma extensão válida"},
    {277, "Row index, %d, out of bounds", "Índice de linha, %d, fora dos limites"},
    {278, "Column index, %d, out of bounds", "Índice de coluna, %d, fora dos limites"},
    {279, "ControlItem.Control cannot be set to owning GridPanel",
     "ControlItem.Control não pode ser o GridPanel que o contém"},
    {280, "Cannot delete a column that contains controls", "Não é possível excluir uma coluna que contém controles"},
    {281, "Cannot delete a row that contains controls", "Não é possível excluir uma linha que contém controles"},
    {282, "Member", "Membro"},
    {283, "Size Type", "Tipo de tamanho"},
    {284, "Value", "Valor"},
    {285, "Auto", "Automático"},
    {286, "Percent", "Percentual"},
    {287, "Absolute", "Absoluto"},
    {288, "Column%d", "Coluna%d"},
    {289, "Row%d", "Linha%d"},
    {290, "Cannot remove shell notification icon", "Não é possível remover o ícone de notificação"},
    {291, "Cannot create shell notification icon", "Não é possível criar o ícone de notificação"},
    {292, "PageControl must first be assigned", "O PageControl deve ser atribuído primeiro"},
    {293, "%s requires Windows Vista or later", "%s requer o Windows Vista ou posterior"},
    {294, "%s requires themes to be enabled", "%s requer que os temas estejam habilitados"},
    {295, "Button%d", "Botão%d"},
    {296, "RadioButton%d", "BotãoDeOpção%d"},
    {297, "Caption cannot be empty", "O título não pode ficar vazio"},
    {298, "CategoryPanel must have a CategoryPanelGroup as its parent",
     "O CategoryPanel deve ter um CategoryPanelGroup como pai"},
    {299, "Only CategoryPanels can be inserted into a CategoryPanelGroup",
     "Somente CategoryPanels podem ser inseridos em um CategoryPanelGroup"},
    {300, "Invalid canvas operation", "Operação de canvas inválida"},
    {301, "%s has no owner", "%s não tem dono"},
    {302, "Source and destination require the same owner", "Origem e destino exigem o mesmo dono"},
    {303, "%s cannot be owned by a different canvas", "%s não pode pertencer a outro canvas"},
    {304, "Not a solid color brush", "Não é um pincel de cor sólida"},
    {305, "Invalid brush style", "Estilo de pincel inválido"},
    {306, "Error retrieving locale information", "Erro ao obter as informações de localidade"},
    {307, "Failed to change input language", "Falha ao alterar o idioma de entrada"},
    {308, "You can only tab dock TWinControl based Controls",
     "Só é possível encaixar em abas controles baseados em TWinControl"},
    {309, "No help keyword specified.", "Nenhuma palavra-chave de ajuda informada."},
    {310, "Unable to load style '%s'", "Não foi possível carregar o estilo '%s'"},
    {311, "Unable to load styles: %s", "Não foi possível carregar os estilos: %s"},
    {312, "Style '%s' already registered", "O estilo '%s' já está registrado"},
    {313, "Style class '%s' already registered", "A classe de estilo '%s' já está registrada"},
    {314, "Style '%s' not found", "Estilo '%s' não encontrado"},
    {315, "Style class '%s' not found", "Classe de estilo '%s' não encontrada"},
    {316, "Invalid style handle", "Handle de estilo inválido"},
    {317, "Invalid style format", "Formato de estilo inválido"},
    {318, "VCL Style File", "Arquivo de estilo VCL"},
    {319, "Class '%s' is already registered for '%s'", "A classe '%s' já está registrada para '%s'"},
    {320, "Class '%s' is not registered for '%s'", "A classe '%s' não está registrada para '%s'"},
    {321, "%s parameter cannot be nil", "O parâmetro %s não pode ser nil"},
    {322, "A StyleHook class has not been registered for %s", "Nenhuma classe StyleHook foi registrada para %s"},
    {323, "Feature not supported by this style", "Recurso não suportado por este estilo"},
};

// Qt names a modifier without the "+" that the table's key names carry.
const std::vector<ContraparteQt> kContrapartes = {
    {"QPlatformTheme", "&Yes", 1},
    {"QPlatformTheme", "&No", 4},
    {"QPlatformTheme", "Help", 11},
    {"QPlatformTheme", "N&o to All", 16},
    {"QPlatformTheme", "Yes to &All", 17},
    {"QPlatformTheme", "Open", 19},
    {"QPlatformTheme", "OK", 75},
    {"QPlatformTheme", "Cancel", 76},
    {"QPlatformTheme", "Close", 80},
    {"QPlatformTheme", "Ignore", 81},
    {"QPlatformTheme", "Retry", 82},
    {"QPlatformTheme", "Abort", 83},
    {"QShortcut", "Backspace", 118},
    {"QShortcut", "Tab", 119},
    {"QShortcut", "Esc", 120},
    {"QShortcut", "Return", 121},
    {"QShortcut", "Enter", 121},
    {"QShortcut", "Space", 122},
    {"QShortcut", "PgUp", 123},
    {"QShortcut", "PgDown", 124},
    {"QShortcut", "End", 125},
    {"QShortcut", "Home", 126},
    {"QShortcut", "Left", 127},
    {"QShortcut", "Up", 128},
    {"QShortcut", "Right", 129},
    {"QShortcut", "Down", 130},
    {"QShortcut", "Ins", 131},
    {"QShortcut", "Del", 132},
    {"QShortcut", "Shift", 133},
    {"QShortcut", "Ctrl", 134},
    {"QShortcut", "Alt", 135},
    {"QPrintWidget", "Preview", 169},
    {"QFontDatabase", "Bold", 188},
    {"QFontDatabase", "Italic", 189},
};

// Texts of Qt's file dialog that Qt's own Portuguese translation lacks (the
// kind of a folder, a drive or a file in its list).
struct TextoQt {
    // Must match the context Qt passes to the translator exactly, since it becomes the first half
    // of the hash key.
    const char* contexto;
    // Qt's source text, letter for letter: the lookup is case-sensitive, and a missing or extra
    // "&" would make it a different key.
    const char* texto;
    // UTF-8 bytes, decoded with fromUtf8 when the translator is constructed.
    const char* portugues;
};
// These rows carry their Portuguese text directly because the numbered table has no entry for
// them. A further text missing from Qt's translation can be added here without touching the
// numbering, and the constructor picks it up by itself.
const TextoQt kSemTraducaoNoQt[] = {
    {"QAbstractFileIconProvider", "Folder", "Pasta"},
    {"QAbstractFileIconProvider", "Drive", "Unidade"},
    {"QAbstractFileIconProvider", "File", "Arquivo"},
};

// Builds the hash key for one text in one context. Both the constructor and translate go through
// here, so the stored keys and the looked-up keys cannot drift apart in form.
QByteArray chave(const char* contexto, const char* texto)
{
    // The zero byte keeps the two parts apart: without it, "ab" with "c" and "a" with "bc" would
    // give the same key. A C string cannot contain that byte itself, so the split is unambiguous.
    // It is added as a single char, since appending it as a string literal would add nothing. The
    // result is a copy and does not depend on the lifetime of the caller's pointers.
    return QByteArray(contexto) + '\0' + QByteArray(texto);
}

// The application object is the parent and owner of what these pointers refer to. QPointer turns
// null when its object is destroyed, so once an application is gone these read as "not installed"
// and a later application gets a fresh installation instead of a dangling pointer. This one stays
// null when Qt's translation file could not be loaded.
QPointer<QTranslator> g_qt;
// Our own translator, held apart from Qt's so that each can be missing or present independently of
// the other.
QPointer<QTranslator> g_nosso;

// Qt's message boxes take their OK button from the standard buttons, whose
// text stays "OK"; the message dialogs' own text is entry 2. The boxes are
// told apart by class name: this layer has no widgets.
class BotaoOkDasCaixas : public QObject {
public:
    using QObject::QObject;

protected:
    // Installed on the application object, so it sees events before the objects they are meant
    // for. Acting on Show means that the buttons added to the box up to then are already its
    // children and get reworded before the box handles the event. Example: the standard button
    // gets "OK" from entry 75 through the translator, matches the comparison here and is set to
    // "Ok" from entry 2. On a second showing the text is already "Ok", nothing matches and nothing
    // changes.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // The cheap type test comes first because this runs for every event of the application.
        // inherits also accepts classes derived from QMessageBox. The buttons sit deeper than the
        // box's direct children, which findChildren covers by searching recursively. Text is read
        // and written as a property, so no widget header is needed. The comparison is exact: a
        // button whose text differs from entry 75 in any way, such as one with a mnemonic "&",
        // keeps its text.
        if (e->type() == QEvent::Show && o->inherits("QMessageBox"))
            for (QObject* b : o->findChildren<QObject*>())
                if (b->inherits("QAbstractButton") && b->property("text").toString() == textoPlataforma(75))
                    b->setProperty("text", textoPlataforma(2));
        // Returning true would swallow the event and the box would never process its own Show, so
        // the filter lets everything through, including the events it acted on.
        return false;
    }
};

// Guards against installing the filter twice, and goes null with the application like the
// translator pointers above.
QPointer<QObject> g_botaoOk;

// Shared by the default locale and by the system locale's fallback, so that both format numbers,
// sizes and dates alike.
QLocale brasil()
{
    // The territory matters as well as the language: Portuguese of Portugal is a separate locale
    // with conventions of its own.
    return QLocale(QLocale::Portuguese, QLocale::Brazil);
}

// Qt formats with the system's locale in places of its own (the file
// dialog's sizes and dates), and on Unix it reads that from the
// environment (C on a bare machine). This one stands for the system's and
// answers every question from the Brazilian locale's own data.
class LocalidadeDoSistema : public QSystemLocale {
public:
    // An invalid QVariant tells QLocale that the system has no answer to this question, and it
    // then uses the data of fallbackLocale. Returning a value for some query type would override
    // the Brazilian data for that one item.
    QVariant query(QueryType, QVariant) const override { return {}; }
    // With every query left unanswered, this locale supplies all the data that QLocale::system()
    // reports, including its language and territory.
    QLocale fallbackLocale() const override { return brasil(); }
};

// Owning this object is what keeps the replacement in force: the QSystemLocale constructor
// registers the new instance as the system's locale and its destructor withdraws it. It is not a
// QObject and has no parent, so it outlives the application object unless it is removed
// explicitly.
std::unique_ptr<LocalidadeDoSistema> g_localidade;

} // namespace

// Hands out the table itself, not a copy, so the reference and the char pointers inside stay valid
// for the rest of the program.
const std::vector<TextoPlataforma>& textosPlataforma()
{
    // The vector is filled during static initialization of this file, so initializers of globals
    // in other files must not count on finding it complete.
    return kTextos;
}

// Central access to the Portuguese wording: the translator's constructor and the message box
// filter both fetch their texts here. Each call decodes the UTF-8 bytes into a new QString, which
// the caller owns.
QString textoPlataforma(int numero)
{
    // Rejects both ends before the subtraction below. With 323 entries, 1 and 323 pass, while 0,
    // negative numbers and 324 give a null string. The size is converted to int so that the
    // comparison stays signed; against an unsigned size, a negative number would turn into a huge
    // one.
    if (numero < 1 || numero > int(kTextos.size()))
        return {};
    // Numbers count from 1 and the vector from 0, so entry 118 ("BkSp") is at index 117.
    return QString::fromUtf8(kTextos[size_t(numero - 1)].portugues);
}

// Gives read access to the links between Qt's texts and the entry numbers, under the same lifetime
// as the table above.
const std::vector<ContraparteQt>& contrapartesQt()
{
    // Several rows may point at one entry: "Return" and "Enter" both lead to 121.
    return kContrapartes;
}

// Resolves all texts once, up front, so that translate is a plain hash lookup. The tables are not
// consulted again afterwards.
TTradutorPlataforma::TTradutorPlataforma(QObject* parent) : QTranslator(parent)
{
    // The translation brings its own mnemonic, whatever Qt's text has: "Close" maps to entry 80
    // and becomes "&Fechar", while "Abort" maps to 83 and stays "Abortar" without one.
    for (const ContraparteQt& c : kContrapartes) {
        QString texto = textoPlataforma(c.numero);
        // Qt puts the "+" between the parts of a shortcut itself, so a plus kept here would appear
        // twice. Entry 134 is "Ctrl+" and Qt's text is "Ctrl", so the last character is cut and
        // "Ctrl" is stored. The second half of the test keeps the plus wherever Qt's own text ends
        // with one.
        if (texto.endsWith(QLatin1Char('+')) && !QByteArray(c.texto).endsWith('+'))
            texto.chop(1);
        // insert replaces the value under an existing key, so if two rows shared a context and
        // text, the later one would win.
        textos_.insert(chave(c.contexto, c.texto), texto);
    }
    // Runs after the table's counterparts, so a row here would take precedence over one with the
    // same context and text above.
    for (const TextoQt& t : kSemTraducaoNoQt)
        textos_.insert(chave(t.contexto, t.texto), QString::fromUtf8(t.portugues));
}

// Called by Qt for the texts it looks up, in every context. A miss yields a null QString, which
// QCoreApplication takes as "not known here" before asking the next translator and finally falling
// back to the source text. That is how everything outside this small set reaches Qt's own
// translation. Disambiguation and the plural count are ignored, so a text has the same translation
// in all its uses within a context.
QString TTradutorPlataforma::translate(const char* context, const char* sourceText, const char*, int) const
{
    // Reported as a miss, like an unknown key, so the search simply moves on to the next
    // translator.
    if (!context || !sourceText)
        return {};
    // value returns a default-constructed, hence null, QString for an absent key. An empty but
    // non-null string would count as a translation and end the search with a blank text.
    return textos_.value(chave(context, sourceText));
}

// Each of the three parts has its own guard, so a repeated call installs only what is not there
// yet. The result speaks for Qt's translation alone; our translator and the button filter are set
// up whether or not that file was found.
bool instalaTextosPlataforma()
{
    // The translators and the filter are attached to this object and owned by it. Without one,
    // nothing is installed and the answer is false, so the call has to come after the application
    // has been constructed.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    if (!g_qt) {
        // Parented to the application from the start, which then deletes it at the latest when it
        // is destroyed itself.
        auto* qt = new QTranslator(app);
        // Searches Qt's translations directory for a file name built from "qtbase", "_" and the
        // locale's language names, from the specific to the general, so qtbase_pt_BR is preferred
        // to a plain qtbase_pt.
        if (qt->load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            // Besides joining the search, this sends a LanguageChange event to the application.
            // Texts that were fetched earlier and not refreshed on that event keep their old
            // wording, which is why the call belongs before the first window.
            QCoreApplication::installTranslator(qt);
            // Remembered only after a successful load, because the return value is read from this
            // pointer.
            g_qt = qt;
        } else {
            // An unloaded translator would hold no texts, and as a child of the application it
            // would otherwise linger until exit.
            delete qt;
        }
    }
    if (!g_nosso) {
        // Installed last, so it is asked first.
        g_nosso = new TTradutorPlataforma(app);
        // Qt puts the newest translator at the front of its search. The "OK", "Cancel" and key
        // names of the table therefore win over the wording in Qt's file. isEmpty is overridden to
        // return false because the texts live in our hash and not in the base class, and
        // installTranslator checks it before announcing the language change.
        QCoreApplication::installTranslator(g_nosso);
    }
    // Separate from the translators because this is something a translation cannot do: one key has
    // one text, and "OK" is to read "OK" in general but "Ok" in message boxes.
    if (!g_botaoOk) {
        g_botaoOk = new BotaoOkDasCaixas(app);
        // A filter on the application object receives the events of all objects living in its
        // thread, so boxes created later are covered without being registered one by one.
        app->installEventFilter(g_botaoOk);
    }
    // Reads the remembered pointer rather than the outcome of this call, so a second call still
    // returns true though it loaded nothing.
    return !g_qt.isNull();
}

// Sets two separate things: the locale that a default-constructed QLocale takes, and the one that
// QLocale::system() reports. Code that asks for the system's locale ignores the default, so
// setting only the first would leave such places in the machine's format. Unlike the text
// installation, this needs no application object.
void instalaLocalidadeBrasileira()
{
    // Affects QLocale objects constructed from now on; those that already exist keep the locale
    // they were given.
    QLocale::setDefault(brasil());
    // Creating the object is all it takes, since its base class registers it. The check keeps a
    // repeated call from building a second instance while the first is still registered.
    if (!g_localidade)
        g_localidade = std::make_unique<LocalidadeDoSistema>();
}

// Withdraws the replacement for the system's locale and does nothing if none is installed. The
// default set through QLocale::setDefault is not touched here and stays Brazilian.
void removeLocalidadeBrasileira()
{
    // Destroying the object runs the QSystemLocale destructor, which gives the role back, and the
    // null pointer lets a later install create a new one.
    g_localidade.reset();
}

// Undoes the installation in reverse order and may be called at any time: what was never
// installed, or already went with its application, is a null pointer and is skipped. Afterwards
// all three pointers are null, so the texts can be installed again.
void removeTextosPlataforma()
{
    // Destroying a QObject also ends its work as an event filter, so no separate removal is
    // needed, and deleting a null pointer does nothing.
    delete g_botaoOk.data();
    // The loop holds the addresses of the QPointers and not copies, so it works on the file's own
    // variables, ours first and then Qt's.
    for (QPointer<QTranslator>* t : {&g_nosso, &g_qt})
        if (*t) {
            // Taken out of the search before it is deleted, so the LanguageChange event this
            // triggers is handled while the object still exists but is no longer asked for texts.
            QCoreApplication::removeTranslator(*t);
            // The object also leaves its parent's list of children here, so the application will
            // not delete it a second time, and the QPointer resets itself to null.
            delete t->data();
        }
}

} // namespace orvo

#pragma once
// The file manager's pictures: 24 file-type icons, indexed as the rows ask
// for them by extension, and the few images of its window (folder, close,
// back, rename, delete, done, the drop zone). Drawn once, on the main
// thread, by the one module of the process.
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <vector>

namespace orvo {

// The icon of an extension with its dot (".PDF", ".docx"; letter case does
// not count): 0 ".AI" ... 23 ".ZIP"/".RAR"; 20 for any other.
int FileTypeIconIndex(const QString& extension);

// The extension of a file name from its last dot, with the dot; empty when
// there is none.
QString extensaoDoNome(const QString& nome);

class TDMImagens : public QObject {
    Q_OBJECT
public:
    static constexpr int kIcones = 24;
    static constexpr int kOutro = 20;

    // The module (main thread): made on first use, owned by the main
    // window (the application when there is none).
    static TDMImagens& instancia();
    // Frees the module; the next use draws it again.
    static void libera();
    static bool existe();

    QPixmap icone(int index) const;
    QPixmap iconeDoArquivo(const QString& nomeArquivo) const;

    enum class Imagem { Pasta, Fechar, Voltar, Editar, Excluir, Remover, Ok, Arrastar };
    QPixmap imagem(Imagem qual) const;

private:
    explicit TDMImagens(QObject* owner);
    std::vector<QPixmap> FIcones;
    std::vector<QPixmap> FImagens;
};

} // namespace orvo

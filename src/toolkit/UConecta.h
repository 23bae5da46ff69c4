#pragma once
// The connection-test window: tests a connection to a payroll database
// while showing an animated "Conectando" splash. Shown modally; its result
// is Accepted when the test passed and Rejected otherwise.
#include "toolkit/InterceptForm.h"

#include <array>

class QLabel;
class QTimer;

namespace orvo {

// Set by the payroll-databases screen before it shows the window.
extern QString vServidorConexao;  // server name
extern QString vPortaConexao;     // server port
extern QString vPastaBaseConexao; // database path on the server

class TFConecta : public TForm {
    Q_OBJECT
public:
    explicit TFConecta(QWidget* parent = nullptr);

    // 1 when the payroll database at vServidorConexao/vPortaConexao:vPastaBaseConexao
    // opens with the payroll account of the program's settings, else 0.
    int TestaConexao();
    // The database string tested: "server/port:path"; without a port
    // "server:path"; without a server the path alone, opened in-process.
    static QString bancoDaConexao();
    // True when a connection to a database string "server/port:path" opens.
    bool StatusConexao(const QString& dataBase);

    // The animation step (0 on show, then 1..5 over and over).
    int contador() const { return contador_; }

    QLabel* Label1;
    QLabel* Label2;
    std::array<QLabel*, 6> Image; // Image1 .. Image6
    QTimer* Timer1;               // 5000 ms: runs the test once
    QTimer* Timer2;               // 1000 ms: the animation

public slots:
    void Timer1Timer();
    void Timer2Timer();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    int contador_ = 0;
};

} // namespace orvo

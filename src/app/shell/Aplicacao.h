#pragma once
// The application object. Exceptions never cross Qt's event loop: one that
// escapes an event handler is caught here and handed to the application
// exception handler (data/AppException.h) once it is installed, else shown
// in an "Erro" box (a silent abort shows nothing); the program goes on.
#include <QApplication>
#include <functional>
#include <exception>

namespace orvo {

class TAplicacao : public QApplication {
public:
    TAplicacao(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// What is done with an exception that escaped an event handler; the
// application exception handler replaces it.
using TratadorExcecao = std::function<void(std::exception_ptr)>;
TratadorExcecao definirTratadorExcecao(TratadorExcecao tratador);
void trataExcecao(std::exception_ptr e);

} // namespace orvo

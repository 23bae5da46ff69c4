#pragma once
// The application object. Exceptions never cross Qt's event loop: one that
// escapes an event handler is caught here and handed to the application
// exception handler (data/AppException.h) once it is installed, else shown
// in an "Erro" box (a silent abort shows nothing); the program goes on.
//
// That is the last line only: on its way here the exception has passed
// Qt's own frames, which are built without exception support, so the
// objects they hold are never released (the event copy, the guard of the
// signal's sender). A handler whose failure is meant for the application's
// handler runs through executaManipulador instead.
#include <QApplication>
#include <functional>
#include <exception>
#include <utility>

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

// Runs one of our handlers where Qt calls it (a slot, a timer): an exception
// it raises goes to the application's handler here, before Qt's frames.
template <class F> void executaManipulador(F&& f) noexcept
{
    try {
        std::forward<F>(f)();
    } catch (...) {
        trataExcecao(std::current_exception());
    }
}

// Connects a signal to a member action of receptor that runs through
// executaManipulador (the signal's arguments are not passed on).
template <class Emissor, class Sinal, class Receptor, class Acao>
QMetaObject::Connection ligaAoManipulador(Emissor* emissor, Sinal sinal, Receptor* receptor, Acao acao)
{
    return QObject::connect(emissor, sinal, receptor,
                            [receptor, acao] { executaManipulador([receptor, acao] { (receptor->*acao)(); }); });
}

} // namespace orvo

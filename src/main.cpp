#include "app/shell/Programa.h"
#include "app/shell/Sinais.h"
#include "db/fbx.h"

int main(int argc, char** argv)
{
    orvo::antecipaSinais(); // from the first moment on, a stop waits for the program's end
    const int codigo = orvo::executaPrograma(argc, argv);
    fbx::shutdown();
    return codigo;
}

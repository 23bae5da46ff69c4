#include "app/shell/Programa.h"
#include "db/fbx.h"

int main(int argc, char** argv)
{
    const int codigo = orvo::executaPrograma(argc, argv);
    fbx::shutdown();
    return codigo;
}

#include "app/shell/Programa.h"

int main(int argc, char** argv)
{
    return orvo::executaPrograma(argc, argv);
}

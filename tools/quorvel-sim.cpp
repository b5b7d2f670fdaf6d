#include <cstdio>
int main()
{
    std::fprintf(stderr, "quorvel-sim: not built yet\n");
    return 1;
}

// The product's helper programs: small, each under its own name.
#include <cstdio>

int main(int argc, char**) {
    std::printf("%s %s\n", KELVO_TOOL_NAME, argc > 1 ? "(arguments ignored)" : "");
    return 0;
}

// The tutor's entry: hands over to the program's start on the real platform.
#include "app/real_program.hpp"

int main(int argc, char** argv) { return intervals::run_real_program(argc, argv); }

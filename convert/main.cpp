#include "convert/dacpal_convert.h"

int main(int argc, char** argv) { return runConverter(argc, argv); }

// kcmd: the bundled command interpreter; runs one command line given after /C.

int main() { return 1; }

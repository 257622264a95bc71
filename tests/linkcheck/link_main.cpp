// The entry point of a link check: it only has to link, never to run.
int main() { return 0; }

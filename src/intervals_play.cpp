// intervals-play: plays music strings through the tutor's player (written by the audio work).
int main() { return 1; }

/* The floor for one piped dialogue: the same three reads and the result
 * line through stdio, in a dynamically linked C program. */
#include <stdio.h>

int main(void)
{
    int mss = 0;
    float bandwidth_kbit = 0;
    float latency_ms = 0;

    fputs("MSS: ", stdout);
    fflush(stdout);
    if (scanf("%d", &mss) != 1)
        mss = 0;
    fputs("Pasmo: ", stdout);
    fflush(stdout);
    if (scanf("%f", &bandwidth_kbit) != 1)
        bandwidth_kbit = 0;
    fputs("Opoznienie: ", stdout);
    fflush(stdout);
    if (scanf("%f", &latency_ms) != 1)
        latency_ms = 0;
    double segments = mss == 0 ? 0 : latency_ms / 1000.0 * 1.5 * (bandwidth_kbit * 1024.0) * 0.125 / mss;
    long count = (long)segments;
    count += segments > count;
    count += count % 2 == 1;
    printf("\nTwoje RWIN: %ld\n\n", mss * count);
    return 0;
}

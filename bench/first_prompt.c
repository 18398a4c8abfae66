/* Times shells from start to their first prompt on a fresh pseudo-terminal: each argument is one
 * shell command line (split at blanks); runs alternate between them. Prints the median in ms of
 * each, tab-separated. The prompt is any output that ends in "$ ", "# " or "> ". */
#define _GNU_SOURCE
#include <poll.h>
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int by_value(const void* a, const void* b) {
    double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

/* Reads until the output ends in a prompt (want_prompt) or the terminal closes; 0 on success. */
static int read_until(int fd, int want_prompt) {
    char buf[4096], tail[2] = {0, 0};
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0) return -1;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return want_prompt ? -1 : 0;
        if (n >= 2) {
            memcpy(tail, buf + n - 2, 2);
        } else {
            tail[0] = tail[1];
            tail[1] = buf[0];
        }
        if (want_prompt && tail[1] == ' ' && strchr("$#>", tail[0])) return 0;
    }
}

static double one_run(char* line) {
    char* argv[16];
    int argc = 0;
    char* copy = strdup(line);
    for (char* w = strtok(copy, " "); w && argc < 15; w = strtok(NULL, " ")) argv[argc++] = w;
    argv[argc] = NULL;
    struct winsize ws = {24, 80, 0, 0};
    int fd;
    double start = now_ms();
    pid_t pid = forkpty(&fd, NULL, NULL, &ws);
    if (pid == 0) {
        execvp(argv[0], argv);
        _exit(127);
    }
    if (pid < 0 || read_until(fd, 1) != 0) {
        fprintf(stderr, "first_prompt: no prompt from %s\n", line);
        exit(1);
    }
    double took = now_ms() - start;
    if (write(fd, "exit\r", 5) != 5) exit(1);
    read_until(fd, 0);
    close(fd);
    waitpid(pid, NULL, 0);
    free(copy);
    return took;
}

int main(int argc, char** argv) {
    int runs = atoi(argv[1]), shells = argc - 2;
    double* times = calloc((size_t)(runs * shells), sizeof(double));
    for (int r = 0; r < runs; ++r)
        for (int k = 0; k < shells; ++k) times[k * runs + r] = one_run(argv[k + 2]);
    for (int k = 0; k < shells; ++k) {
        qsort(times + k * runs, (size_t)runs, sizeof(double), by_value);
        printf("%s%.2f", k ? "\t" : "", times[k * runs + runs / 2]);
    }
    printf("\n");
    return 0;
}

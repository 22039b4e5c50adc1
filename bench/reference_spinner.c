/* The yardstick for the benchmarks: the spinner as someone would write it by hand
 * on plain SDL2 (default renderer with vsync, colour key on the surface, one
 * RenderCopyEx per frame). Not part of the product, and it leaves out the arrow
 * keys, the log and the single-instance rule.
 *
 * Usage: reference_spinner [scale [r g b [scalestep [turnstep [fullscreen]]]]]
 *                          [--frames N] [--picture FILE]
 * Ends after N presented frames (0: never), on Escape, window close or SIGTERM.
 * Prints the time to the first present and the frame count on standard output. */
#include <SDL.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct Settings {
    double scale;
    int red, green, blue;
    double turnStep;
    int fullscreen;
    long frameLimit;
    const char* picture;
};

/* Colour components keep their low 8 bits, as the product does (300 acts as 44). */
static Uint8 LowByte(double value)
{
    if (!(fabs(value) < 2147483647.0)) return 0;
    return (Uint8)((unsigned)(int)value & 0xFFu);
}

static int ParseSettings(int argc, char** argv, struct Settings* out)
{
    double numbers[7] = {0.4, 127, 127, 127, 0.01, 1, 0};
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            out->frameLimit = strtol(argv[++i], NULL, 10);
        } else if (strcmp(argv[i], "--picture") == 0 && i + 1 < argc) {
            out->picture = argv[++i];
        } else if (count < 7) {
            if (count == 0) {
                /* Any number given: the unnamed ones become 0, as in the product. */
                for (int k = 1; k < 7; ++k) numbers[k] = 0;
            }
            numbers[count++] = strtod(argv[i], NULL);
        } else {
            fprintf(stderr, "reference_spinner: unexpected argument %s\n", argv[i]);
            return -1;
        }
    }
    out->scale = numbers[0];
    out->red = LowByte(numbers[1]);
    out->green = LowByte(numbers[2]);
    out->blue = LowByte(numbers[3]);
    out->turnStep = numbers[5];
    out->fullscreen = fabs(numbers[6]) >= 1.0;
    return 0;
}

int main(int argc, char** argv)
{
    struct Settings settings = {0.4, 127, 127, 127, 1.0, 0, 0, "brelvo.bmp"};
    if (ParseSettings(argc, argv, &settings) != 0) return 2;

    /* The performance counter needs no SDL_Init, so start-up is timed whole. */
    const Uint64 ticksPerSecond = SDL_GetPerformanceFrequency();
    const Uint64 started = SDL_GetPerformanceCounter();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "reference_spinner: SDL_Init: %s\n", SDL_GetError());
        return 1;
    }

    Uint32 windowFlags = settings.fullscreen ? SDL_WINDOW_FULLSCREEN : 0;
    SDL_Window* window = SDL_CreateWindow("reference spinner", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, 640, 480, windowFlags);
    SDL_Renderer* renderer =
        window ? SDL_CreateRenderer(window, -1,
                                    SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC)
               : NULL;
    if (!renderer) {
        fprintf(stderr, "reference_spinner: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) == 0) printf("reference: renderer %s\n", info.name);

    SDL_Texture* texture = NULL;
    int pictureW = 0, pictureH = 0;
    SDL_Surface* surface = SDL_LoadBMP(settings.picture);
    if (surface) {
        SDL_SetColorKey(surface, SDL_TRUE, SDL_MapRGB(surface->format, 255, 0, 255));
        texture = SDL_CreateTextureFromSurface(renderer, surface);
        pictureW = surface->w;
        pictureH = surface->h;
        SDL_FreeSurface(surface);
    } else {
        fprintf(stderr, "reference_spinner: %s\n", SDL_GetError());
    }

    double angle = 0;
    long frames = 0;
    Uint64 firstPresent = 0, lastPresent = 0;
    int running = 1;
    while (running) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) running = 0;
            if (event.type == SDL_KEYDOWN && event.key.keysym.scancode == SDL_SCANCODE_ESCAPE)
                running = 0;
        }
        if (!running) break;

        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_SetRenderDrawColor(renderer, (Uint8)settings.red, (Uint8)settings.green,
                               (Uint8)settings.blue, 255);
        SDL_Rect box = {0, 0, 640, 480};
        SDL_RenderFillRect(renderer, &box);
        if (texture) {
            /* A negative scale is a further half turn at the same size. */
            double size = fabs(settings.scale);
            double turn = settings.scale < 0 ? angle + 180.0 : angle;
            SDL_FRect where = {(float)(320.0 - pictureW * size / 2.0),
                               (float)(240.0 - pictureH * size / 2.0),
                               (float)(pictureW * size), (float)(pictureH * size)};
            SDL_RenderCopyExF(renderer, texture, NULL, &where, turn, NULL, SDL_FLIP_NONE);
        }
        angle = angle > 360.0 ? settings.turnStep : angle + settings.turnStep;
        SDL_RenderPresent(renderer);
        lastPresent = SDL_GetPerformanceCounter();
        ++frames;
        if (frames == 1) {
            firstPresent = lastPresent;
            double ms = (double)(firstPresent - started) * 1000.0 / (double)ticksPerSecond;
            printf("reference: first present after %.1f ms\n", ms);
            fflush(stdout);
        }
        if (settings.frameLimit > 0 && frames >= settings.frameLimit) running = 0;
    }
    /* From the first present to the last: frames - 1 intervals. */
    double loopMs = (double)(lastPresent - firstPresent) * 1000.0 / (double)ticksPerSecond;
    printf("reference: presented %ld frames in %.0f ms\n", frames, loopMs);
    fflush(stdout);

    if (texture) SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

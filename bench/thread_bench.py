"""Threads against one thread: a conversion holds the interpreter lock.

    PYTHONPATH=build/dev/python python3 bench/thread_bench.py [--pages 120] [--threads 4] [--rounds 5]

Takes the first --pages corpus pages (../shared/corpus/*/pages, sorted by
path) and converts each of them once with tidewell.convert_to_markdown, in
two ways: --threads threads side by side, each converting its share of the
pages (page i goes to thread i mod --threads), and one thread converting
all of them in turn. Prints the wall time of each way, the best of --rounds
rounds. Since no conversion releases the lock, the threads finish no sooner
than the one thread; they take longer by what the switching between them
costs.
"""
import argparse
import glob
import os
import threading
import time

import tidewell

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "..", "..", "shared", "corpus", "*", "pages", "*.html")


def read_pages(count):
    pages = []
    for path in sorted(glob.glob(CORPUS))[:count]:
        pages.append(open(path, "rb").read().decode("utf-8", errors="replace"))
    if not pages:
        raise SystemExit(f"no corpus pages at {CORPUS}")
    return pages


def convert_all(pages):
    for page in pages:
        tidewell.convert_to_markdown(page)


def threaded(pages, threads):
    workers = [threading.Thread(target=convert_all, args=(pages[i::threads],)) for i in range(threads)]
    start = time.perf_counter()
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    return time.perf_counter() - start


def single(pages):
    start = time.perf_counter()
    convert_all(pages)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pages", type=int, default=120)
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    pages = read_pages(args.pages)
    for page in pages:  # the UTF-8 copy of each str is made before the clock runs
        tidewell.convert_to_markdown(page)
    many = min(threaded(pages, args.threads) for _ in range(args.rounds))
    one = min(single(pages) for _ in range(args.rounds))
    print(f"{len(pages)} pages: {args.threads} threads {many:.2f} s, one thread {one:.2f} s")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Stack budget of the iPod build, from the compiler's own reports.

uClinux gives a program a small fixed stack, so the core and the iPod front
end (with the shared front-end units and the Nano-X layer they link) must
stay within A2_STACK_TOTAL bytes on their deepest call chain, and no single
function may take more than A2_STACK_FRAME bytes. The build writes, beside
every object file, the frame sizes (-fstack-usage, .su) and the call graph
(-fcallgraph-info=su, .ci); this reads both for the project's libraries.

The deepest chain is worked out over the call graph: a call through a
pointer (the processor's bus, the exit hook) is charged as the deepest chain
of any function in the graph, and a function met again on its own chain
(the one-level recursion of the action interpreter) is charged one more
frame. Library functions outside the project are not counted.

    tools/check-stack.py [build directory]    (default build-arm)
"""
import os
import re
import sys

A2_STACK_TOTAL = 16 * 1024
A2_STACK_FRAME = 1024
LIBRARIES = ["CMakeFiles/a2core.dir", "if-common/CMakeFiles/a2frontend.dir",
             "if-ipodlinux/CMakeFiles/ipodfe.dir", "nanox/CMakeFiles/nanox_headless.dir"]
INDIRECT = "__indirect_call"

NODE = re.compile(r'node: \{ title: "([^"]+)" label: "((?:[^"\\]|\\.)*)"')
EDGE = re.compile(r'edge: \{ sourcename: "([^"]+)" targetname: "([^"]+)"')
BYTES = re.compile(r'\\n(\d+) bytes \(([a-z,]+)\)')


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "build-arm"
    frame, name, calls, dynamic = {}, {}, {}, []
    files = 0
    for lib in LIBRARIES:
        top = os.path.join(out, lib)
        for root, _, names in os.walk(top):
            for n in names:
                if not n.endswith(".ci"):
                    continue
                files += 1
                with open(os.path.join(root, n)) as f:
                    text = f.read()
                for title, label in NODE.findall(text):
                    m = BYTES.search(label)
                    if not m:
                        continue   # declared here, defined elsewhere
                    frame[title] = int(m.group(1))
                    shown = label.split("\\n")[0]
                    # GCC labels some (variadic) functions with a bare ")".
                    name[title] = shown if "(" in shown else title
                    if "dynamic" in m.group(2) and "bounded" not in m.group(2):
                        dynamic.append(name[title])
                for src, dst in EDGE.findall(text):
                    calls.setdefault(src, set()).add(dst)
    if files == 0:
        print("check-stack: no call graphs under %s (built without -fcallgraph-info=su?)" % out,
              file=sys.stderr)
        return 1

    sys.setrecursionlimit(100000)

    def deepest(indirect_cost):
        memo = {}

        def walk(f, path):
            if f in memo:
                return memo[f]
            if f == INDIRECT:
                return indirect_cost
            if f not in frame:
                return 0   # outside the project
            if f in path:
                return frame[f]   # recursion: one more level
            path.add(f)
            below = max((walk(g, path) for g in calls.get(f, ())), default=0)
            path.discard(f)
            memo[f] = frame[f] + below
            return memo[f]

        return {f: walk(f, set()) for f in frame}

    # First without the calls through pointers, then charging each such
    # call the deepest chain found.
    first = deepest(0)
    worst_any = max(first.values(), default=0)
    chains = deepest(worst_any)
    worst = max(chains, key=chains.get)
    biggest = max(frame, key=frame.get)
    fails = []
    for f, n in frame.items():
        if n > A2_STACK_FRAME:
            fails.append("%s takes %d bytes of stack (limit %d)" % (name[f], n, A2_STACK_FRAME))
    for d in dynamic:
        fails.append("%s has a stack frame of unbounded size" % d)
    if chains[worst] > A2_STACK_TOTAL:
        fails.append("the deepest chain, from %s, takes %d bytes (limit %d)"
                     % (name[worst], chains[worst], A2_STACK_TOTAL))
    print("check-stack: %d functions; largest frame %d bytes (%s); deepest chain %d bytes from %s"
          % (len(frame), frame[biggest], name[biggest], chains[worst], name[worst]))
    for line in fails:
        print("check-stack: " + line, file=sys.stderr)
    return 1 if fails else 0


if __name__ == "__main__":
    sys.exit(main())

// The local address a terminal card offers for its running command: the first one in the run's
// kept output, then its live text, then its unfinished line. Live text only grows at its end (a
// cut drops its start), so each new record is read from where the last one stopped, never whole.

import { findLocalUrl } from "../../lib/localUrl";
import type { LiveOutput } from "../../lib/store";
import type { TermRun } from "../../lib/types";

export class LocalUrlScanner {
  private run: TermRun | null = null;
  private inOutput: string | null = null;
  private entry: LiveOutput | undefined;
  private readTo = 0;
  private inText: string | null = null;
  private answer: string | null = null;

  scan(run: TermRun | undefined, index: number, live: LiveOutput | undefined): string | null {
    if (!run?.running) return null;
    if (run !== this.run) {
      // A new record of the run: its kept output is read again; another run starts over.
      if (!this.run || this.run.startedAt !== run.startedAt || this.run.command !== run.command) {
        this.readTo = 0;
        this.inText = null;
      }
      this.run = run;
      this.inOutput = findLocalUrl(run.output ?? "");
      this.entry = undefined;
    }
    const own = live && live.run === index ? live : undefined;
    if (own !== undefined && own === this.entry) return this.answer;
    if (own) {
      if (own.received < this.readTo) {
        this.readTo = 0;
        this.inText = null;
      }
      if (this.inText === null) {
        // Complete lines only: an address never runs across the point where reading stopped.
        const from = Math.max(0, this.readTo - (own.received - own.text.length));
        this.inText = findLocalUrl(from === 0 ? own.text : own.text.slice(from));
        this.readTo = own.received;
      }
    }
    this.entry = own;
    this.answer = this.inOutput ?? this.inText ?? (own ? findLocalUrl(own.pending) : null);
    return this.answer;
  }
}

// Flow control of one view's stream: the core stops reading the terminal while too much of what
// it sent is not yet parsed by the widget, so a flood slows the program instead of overflowing
// the widget's buffer. The view tells the core, through `term_ack`, how much the widget has
// parsed in all, counted in the UTF-16 units of the data messages as they arrived; a told total
// supersedes every earlier one, so late or lost acknowledgements cost nothing.

// About every 128 Ki units parsed; well under the core's high-water mark of a few megabytes.
export const ACK_STEP = 128 * 1024;

export class ParsedCounter {
  private parsed = 0;
  private told = 0;
  private send: ((parsed: number) => void) | null = null;

  constructor(private readonly step = ACK_STEP) {}

  // A chunk handed to the widget: the callback to give its write, run once it is parsed.
  wrote(units: number): () => void {
    return () => {
      this.parsed += units;
      if (this.parsed - this.told >= this.step) this.tell();
    };
  }

  // The attachment is known: acknowledgements go out from now on. The first goes at once, even
  // for nothing parsed yet: it puts the view under flow control before a flood can outrun it.
  attach(send: (parsed: number) => void): void {
    this.send = send;
    this.told = this.parsed;
    send(this.parsed);
  }

  // A view that is going acknowledges nothing more.
  detach(): void {
    this.send = null;
  }

  private tell(): void {
    if (!this.send || this.parsed === this.told) return;
    this.told = this.parsed;
    this.send(this.parsed);
  }
}

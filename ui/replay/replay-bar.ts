// The replay bar under the notice line, on every view while a recording plays: play and pause,
// the speeds, the time bar with elapsed and total time, skipped lines, and the way back to the link.
import { byId, setAttr, setText } from "../kit/dom";
import { formatClock } from "./recording-facts";
import { type Gap, type ReplayPlayer, SPEEDS, type Speed } from "./replay-player";

export function skippedText(count: number): string {
  if (count === 0) return "";
  return count === 1 ? "1 unreadable line skipped" : `${count.toLocaleString("en-GB")} unreadable lines skipped`;
}

// Between two parts of a drive: the link was lost, so nothing was recorded.
export function gapText(gap: Gap): string {
  return `Link lost here: no readings for ${formatClock(gap.to - gap.from)}, until the next part`;
}

export class ReplayBar {
  private readonly bar = byId("replay-bar");
  private readonly play = byId<HTMLButtonElement>("replay-play");
  private readonly seek = byId<HTMLInputElement>("replay-seek");
  private readonly speeds = [...this.bar.querySelectorAll<HTMLButtonElement>(".replay-speed")];
  // While the user drags the time bar, its thumb is theirs until they let go.
  private scrubbing = false;

  constructor(
    private readonly player: ReplayPlayer,
    stop: () => void,
  ) {
    this.play.addEventListener("click", () => (player.playing() ? player.pause() : player.play()));
    for (const button of this.speeds) {
      const speed = Number(button.dataset.speed) as Speed;
      if (SPEEDS.includes(speed)) button.addEventListener("click", () => player.setSpeed(speed));
    }
    this.seek.addEventListener("input", () => {
      this.scrubbing = true;
    });
    this.seek.addEventListener("change", () => {
      this.scrubbing = false;
      void player.seek(Number(this.seek.value));
    });
    byId("replay-stop").addEventListener("click", stop);
  }

  render(): void {
    const player = this.player;
    const name = player.name();
    this.bar.hidden = name === null;
    if (name === null) return;
    setText(byId("replay-name"), name);
    setText(this.play, player.playing() ? "Pause" : "Play");
    for (const button of this.speeds) {
      setAttr(button, "aria-pressed", String(Number(button.dataset.speed) === player.speed()));
    }
    const elapsed = player.elapsed();
    const duration = player.duration();
    const time = `${formatClock(elapsed)} / ${formatClock(duration)}`;
    setAttr(this.seek, "max", duration);
    if (!this.scrubbing) this.seek.value = String(elapsed);
    setAttr(this.seek, "aria-valuetext", `${formatClock(elapsed)} of ${formatClock(duration)}`);
    setText(byId("replay-time"), time);
    setText(byId("replay-skipped"), skippedText(player.skipped()));
    const gap = player.gap();
    setText(byId("replay-gap"), gap ? gapText(gap) : "");
  }
}

// The chart as a picture to keep: the plot on the view's own background (the bare canvas is
// transparent, and a viewer would show it on white or a checkerboard), with a legend under it
// naming each line shown, in its colour, dashed for the compared drive.

export interface LegendEntry {
  readonly label: string;
  readonly colour: string;
  readonly dashed: boolean;
}

export interface ImageLook {
  readonly background: string;
  readonly text: string;
  readonly font: string;
}

// CSS pixels of one legend row, and of the sample line drawn before its label.
const ROW = 20;
const SAMPLE = 24;
const PAD = 8;

// A PNG data URL of `plot` above its legend, at the plot's own pixel ratio.
export function chartImage(
  plot: HTMLCanvasElement,
  ratio: number,
  legend: readonly LegendEntry[],
  look: ImageLook,
): string {
  const image = plot.ownerDocument.createElement("canvas");
  const legendHeight = legend.length === 0 ? 0 : Math.round((legend.length * ROW + 2 * PAD) * ratio);
  image.width = plot.width;
  image.height = plot.height + legendHeight;
  const g = image.getContext("2d");
  if (!g) return plot.toDataURL("image/png");
  g.fillStyle = look.background;
  g.fillRect(0, 0, image.width, image.height);
  g.drawImage(plot, 0, 0);
  g.scale(ratio, ratio);
  g.font = look.font;
  g.textBaseline = "middle";
  const top = plot.height / ratio + PAD;
  legend.forEach((entry, i) => {
    const y = top + i * ROW + ROW / 2;
    g.strokeStyle = entry.colour;
    g.lineWidth = 2;
    g.setLineDash(entry.dashed ? [6, 4] : []);
    g.beginPath();
    g.moveTo(PAD, y);
    g.lineTo(PAD + SAMPLE, y);
    g.stroke();
    g.fillStyle = look.text;
    g.fillText(entry.label, 2 * PAD + SAMPLE, y);
  });
  return image.toDataURL("image/png");
}

export { ActivityCard, AiDetails, AnswerBubble, ErrorBox } from "./card";
export { ResultsDock } from "./dock";
export { AiStrip, StripCommand } from "./strip";
